/*
 * Builds the modal boxes with FLTK and wraps the native folder chooser. RunBox lays out a window
 * around the measured message, adds one button per answer and spins a local event loop until a
 * callback hides the window. The answer is then read from a BoxState that the button and window
 * callbacks share. ShowErrorBox and MessageDlg only pick the buttons and the Escape and close
 * answers, and the application title lives in one function-local string.
 */
#include "dialogs.h"

#include "label_box.h"
#include "toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <vector>

namespace {

std::string& Title()
{
    // A function-local static is constructed on first use, so the title can be set or read even
    // during other files' static initialisation.
    static std::string title;
    return title;
}

struct BoxButton {
    const char* caption;
    int answer;
};

struct BoxState {
    Fl_Window* window;
    int answer;
    // A negative escape or close answer leaves the window shown.
    int escapeAnswer;
    int closeAnswer;
};

// Runs a modal box and returns the answer of the button pressed. The first
// button is the default one, which Enter presses; Escape answers
// `escapeAnswer`, and the close box `closeAnswer` (a negative one keeps
// the box open).
int RunBox(const std::string& caption, const std::string& message, bool errorIcon,
           const std::vector<BoxButton>& buttons, int escapeAnswer, int closeAnswer)
{
    PrepareToolkit();
    fl_open_display();
    const int face = FormFontFace(false, false);
    fl_font(face, FL_NORMAL_SIZE);
    // fl_measure wraps at the 360-pixel width given and returns the text's actual width and
    // height.
    int textWidth = 360, textHeight = 0;
    fl_measure(message.c_str(), textWidth, textHeight, 0);
    const int textLeft = errorIcon ? 62 : 16;
    // Buttons are 75 pixels wide with 8-pixel gaps; two buttons give 2*83-8 = 158, so the box is
    // at least 190 wide.
    const int buttonsWidth = static_cast<int>(buttons.size()) * 83 - 8;
    const int width = std::max(textLeft + textWidth + 16, buttonsWidth + 32);
    // With the icon, the text area reaches at least 52 so the 32-pixel icon at 16 fits above the
    // buttons.
    const int textBottom = std::max(16 + textHeight, errorIcon ? 52 : 0);
    const int height = textBottom + 16 + 23 + 12;

    // Clearing the current group keeps the new window from being added to a group that happens to
    // be open.
    Fl_Group::current(nullptr);
    Fl_Window window(width, height, caption.c_str());
    BoxState state{&window, closeAnswer, escapeAnswer, closeAnswer};
    if (errorIcon) {
        auto* icon = new Fl_Box(16, 16, 32, 32, "X");   // owned by the window
        icon->box(FL_OVAL_BOX);
        icon->color(FL_RED);
        icon->labelcolor(FL_WHITE);
        icon->labelfont(FL_HELVETICA_BOLD);
        icon->labelsize(18);
    }
    // The text is laid out as measured: from the box's left edge, wrapped
    // at the measured width.
    auto* text = new LabelBox(textLeft, 16, textWidth, textHeight);
    text->copy_label(message.c_str());
    text->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    text->labelfont(face);
    text->labelsize(FL_NORMAL_SIZE);
    std::vector<std::pair<BoxState*, int>> bindings;
    // Reserving up front keeps each &bindings.back() handed to a callback valid; a reallocation
    // during the loop would leave earlier buttons pointing at freed pairs.
    bindings.reserve(buttons.size());
    int left = (width - buttonsWidth) / 2;
    for (const BoxButton& entry : buttons) {
        auto* button = new Fl_Button(left, textBottom + 16, 75, 23, entry.caption);
        button->labelfont(face);
        button->labelsize(FL_NORMAL_SIZE);
        if (bindings.empty()) button->shortcut(FL_Enter);
        bindings.emplace_back(&state, entry.answer);
        button->callback([](Fl_Widget*, void* data) {
            auto* binding = static_cast<std::pair<BoxState*, int>*>(data);
            binding->first->answer = binding->second;
            binding->first->window->hide();
        }, &bindings.back());
        left += 83;
    }
    window.end();
    // This runs for the close box and for Escape; FL_SHORTCUT with FL_Escape tells the two apart.
    window.callback([](Fl_Widget*, void* data) {
        auto* box = static_cast<BoxState*>(data);
        const bool escape = Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape;
        box->answer = escape ? box->escapeAnswer : box->closeAnswer;
        if (box->answer >= 0) box->window->hide();
    }, &state);
    window.set_modal();
    window.show();
    while (window.shown()) Fl::wait();
    return state.answer;
}

}  // namespace

void SetApplicationTitle(const std::string& title) { Title() = title; }
const std::string& ApplicationTitle() { return Title(); }

void ShowErrorBox(const std::string& caption, const std::string& message)
{
    RunBox(caption, message, true, {{"OK", mrOk}}, mrOk, mrOk);
}

TModalResult MessageDlg(const std::string& message, TMsgDlgType, const TMsgDlgButtons& buttons, int)
{
    static const BoxButton order[] = {{"&Yes", mrYes}, {"&No", mrNo}, {"OK", mrOk}, {"Cancel", mrCancel}};
    static const TMsgDlgBtn kinds[] = {mbYes, mbNo, mbOK, mbCancel};
    std::vector<BoxButton> shown;
    // Buttons always appear in Yes, No, OK, Cancel order, whatever the set holds.
    for (int i = 0; i < 4; ++i)
        if (buttons.count(kinds[i])) shown.push_back(order[i]);
    // Escape answers Cancel, or else No, or else OK, as the platform's box does.
    const int closeAnswer = buttons.count(mbCancel) ? mrCancel : -1;
    // For {mbYes, mbNo}, Escape answers mrNo while the close box, with closeAnswer -1, does
    // nothing.
    const int escapeAnswer = buttons.count(mbCancel) ? mrCancel
        : buttons.count(mbNo)                        ? mrNo
        : buttons.count(mbOK)                        ? mrOk
                                                     : -1;
    return static_cast<TModalResult>(RunBox(ApplicationTitle(), message, false, shown, escapeAnswer, closeAnswer));
}

std::string WithoutTrailingSeparator(const std::string& directory)
{
    std::string result = directory;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory,
                     const TSelectDirExtOpts&, TWinControl*)
{
    PrepareToolkit();
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title(caption.c_str());
    // A current directory wins over the root; a root of "\\" or "/" sets no start directory.
    if (!directory.empty()) chooser.directory(directory.c_str());
    else if (root != "\\" && root != "/" && !root.empty()) chooser.directory(root.c_str());
    // show() returns 0 only when the user confirmed; an empty name counts as no choice.
    if (chooser.show() != 0 || chooser.filename() == nullptr || *chooser.filename() == '\0') return false;
    directory = WithoutTrailingSeparator(chooser.filename());
    return true;
}
