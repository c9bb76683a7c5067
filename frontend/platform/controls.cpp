#include "controls.h"

#include "label_box.h"
#include "richtext.h"
#include "shell.h"
#include "toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace {

// Height of the row of tabs above the sheets, and the inset of a sheet's
// client area within its frame.
constexpr int kTabRowHeight = 20;
constexpr int kSheetInsetX = 4;
constexpr int kSheetInsetY = 2;

// Creates a widget that belongs to no group yet: FLTK would otherwise add
// it to whichever group is being built.
template <class Widget>
Widget* MakeWidget()
{
    Fl_Group::current(nullptr);
    Widget* widget = new Widget(0, 0, 0, 0);
    Fl_Group::current(nullptr);
    return widget;
}

void Unknown(const char* what, const std::string& name, const std::string& component)
{
    throw Exception("Unknown " + std::string(what) + " \"" + name + "\" of \"" + component + "\"");
}

template <class Event>
Event Handler(const TEventHandler& handler, const std::string& event, const std::string& component)
{
    if (const Event* typed = std::get_if<Event>(&handler)) return *typed;
    throw Exception("Handler of the wrong kind for " + event + " of \"" + component + "\"");
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The characters that a key press offers to the edit's key-press event:
// backspace, enter and escape count as characters, and so does the text
// that any other key would insert, whatever its key code (digits of other
// scripts come with Unicode key codes). Tab moves the focus; the editing
// and moving keys (delete, arrows, home, end) and keys without text are not
// offered. Each character of the text is offered as one byte: an ASCII
// character as itself, any other as the first byte of its UTF-8 form,
// which lies outside ASCII.
bool TypedText(std::string& text)
{
    const int code = Fl::event_key();
    if (code == FL_Tab) return false;
    if (code == FL_BackSpace) text = "\b";
    else if (code == FL_Enter || code == FL_KP_Enter) text = "\r";
    else if (code == FL_Escape) text = "\x1b";
    else if (code >= 0xff00 && code <= 0xffff && !(code >= FL_KP && code <= FL_KP_Last)) return false;
    else if (Fl::event_length() <= 0) return false;
    else text.assign(Fl::event_text(), static_cast<std::size_t>(Fl::event_length()));
    return true;
}

// Lengths of the characters of UTF-8 text; a stray byte counts as one.
std::size_t CharacterLength(const std::string& text, std::size_t at)
{
    const int length = fl_utf8len1(text[at]);
    return length > 0 && at + static_cast<std::size_t>(length) <= text.size() ? static_cast<std::size_t>(length) : 1;
}

class KeyInput : public Fl_Input {
public:
    KeyInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
    TEdit* edit = nullptr;

    int handle(int event) override
    {
        std::string typed;
        if (event != FL_KEYBOARD || edit == nullptr || !edit->OnKeyPress || !TypedText(typed))
            return Fl_Input::handle(event);
        std::string kept;
        for (std::size_t at = 0; at < typed.size();) {
            const std::size_t length = CharacterLength(typed, at);
            const char key = edit->OfferKey(typed[at]);
            if (key == typed[at]) kept.append(typed, at, length);
            else if (key != '\0') kept += key;
            at += length;
        }
        if (kept == typed) return Fl_Input::handle(event);
        if (kept.empty()) return 1;
        replace(position(), mark(), kept.c_str(), static_cast<int>(kept.size()));
        return 1;
    }
};

// A framed group with its caption set into the top edge of the frame.
class GroupFrame : public Fl_Group {
public:
    GroupFrame(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {}

    void draw() override
    {
        if (damage() & ~FL_DAMAGE_CHILD) {
            fl_font(labelfont(), labelsize());
            const int half = fl_height() / 2;
            fl_rectf(x(), y(), w(), h(), color());
            draw_box(FL_ENGRAVED_FRAME, x(), y() + half, w(), h() - half, color());
            int textWidth = 0, textHeight = 0;
            fl_measure(label(), textWidth, textHeight, 0);
            fl_rectf(x() + 6, y(), textWidth + 4, textHeight, color());
            fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
            fl_draw(label(), x() + 8, y(), textWidth, textHeight, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
        }
        draw_children();
    }
};

}  // namespace

// ---- TComponent

void TComponent::SetProperty(const std::string& property, const std::string&)
{
    Unknown("property", property, name_);
}

void TComponent::SetEvent(const std::string& event, const TEventHandler&)
{
    Unknown("event", event, name_);
}

void TComponent::RunHandler(const std::function<void()>& handler)
{
    TErrorReporter* reporter = nullptr;
    for (TComponent* c = this; c != nullptr && reporter == nullptr; c = c->Owner())
        reporter = dynamic_cast<TErrorReporter*>(c);
    if (reporter == nullptr) {
        handler();
        return;
    }
    try {
        handler();
    } catch (const Exception& error) {
        reporter->ShowException(error);
    } catch (...) {
        reporter->ShowException(Exception(""));
    }
}

// ---- TControl and TWinControl

void TControl::Attach(TWinControl* parent, Fl_Widget* widget)
{
    parent_ = parent;
    widget_ = widget;
    widget->user_data(static_cast<void*>(this));
    if (parent != nullptr) parent->Group()->add(widget);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    const int x = (parent_ ? parent_->ClientOriginX() : 0) + left;
    const int y = (parent_ ? parent_->ClientOriginY() : 0) + top;
    widget_->resize(x, y, width, height);
}

bool TControl::Enabled() const { return widget_->active() != 0; }

void TControl::SetEnabled(bool enabled)
{
    if (!enabled) {
        Fl_Widget* focus = Fl::focus();
        const bool hadFocus = focus != nullptr && focus->inside(widget_);
        widget_->deactivate();
        if (hadFocus) focusWhileDisabled_ = {focus, Fl::focus()};
        return;
    }
    widget_->activate();
    const FocusWhileDisabled held = focusWhileDisabled_;
    focusWhileDisabled_ = {};
    if (held.widget != nullptr && Fl::focus() == held.instead && held.widget->active_r()) held.widget->take_focus();
}

void TControl::SetText(const std::string& text) { widget_->copy_label(text.c_str()); }

void TControl::SetFont(int face, int size)
{
    widget_->labelfont(face);
    widget_->labelsize(size);
}

int TWinControl::ClientOriginX() const { return Widget()->x(); }
int TWinControl::ClientOriginY() const { return Widget()->y(); }

void TWinControl::ApplyTabOrder()
{
    Fl_Group* group = Group();
    std::vector<TControl*> ordered;
    for (int i = 0; i < group->children(); ++i) {
        auto* control = static_cast<TControl*>(group->child(i)->user_data());
        if (control != nullptr && control->TabOrder() >= 0) ordered.push_back(control);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TControl* control : ordered) group->add(control->Widget());   // moves it to the end
}

// ---- TLabel

TLabel::TLabel(TComponent* Owner, TWinControl* parent) : TControl(Owner)
{
    Fl_Box* box = MakeWidget<LabelBox>();
    box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
    Attach(parent, box);
}

void TLabel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Widget()->copy_label(caption.c_str());
    if (Widget()->window() != nullptr && Widget()->window()->shown()) AutoSize();
}

void TLabel::AutoSize()
{
    fl_font(Widget()->labelfont(), Widget()->labelsize());
    int width = 0, height = 0;
    Widget()->measure_label(width, height);
    if (caption_.empty()) height = fl_height();
    Fl_Widget* box = Widget();
    box->resize(box->x(), box->y(), width, height);
    if (box->parent() != nullptr) box->parent()->redraw();
}

// ---- TEdit

TEdit::TEdit(TComponent* Owner, TWinControl* parent) : TControl(Owner)
{
    auto* input = MakeWidget<KeyInput>();
    input->edit = this;
    input_ = input;
    Attach(parent, input);
}

std::string TEdit::Text() const { return input_->value(); }
void TEdit::SetText(const std::string& text) { input_->value(text.c_str()); }

void TEdit::SetFont(int face, int size)
{
    TControl::SetFont(face, size);
    input_->textfont(face);
    input_->textsize(size);
}

void TEdit::SetEvent(const std::string& event, const TEventHandler& handler)
{
    if (event != "OnKeyPress") Unknown("event", event, Name());
    OnKeyPress = Handler<TKeyPressEvent>(handler, event, Name());
}

char TEdit::OfferKey(char key)
{
    if (OnKeyPress) RunHandler([&] { OnKeyPress(this, key); });
    return key;
}

// ---- TButton

TButton::TButton(TComponent* Owner, TWinControl* parent) : TControl(Owner)
{
    Fl_Button* button = MakeWidget<Fl_Button>();
    button->callback([](Fl_Widget*, void* self) { static_cast<TButton*>(static_cast<TControl*>(self))->Click(); });
    Attach(parent, button);
}

void TButton::SetEvent(const std::string& event, const TEventHandler& handler)
{
    if (event != "OnClick") Unknown("event", event, Name());
    OnClick = Handler<TNotifyEvent>(handler, event, Name());
}

void TButton::Click()
{
    if (OnClick) RunHandler([this] { OnClick(this); });
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* Owner, TWinControl* parent) : TControl(Owner)
{
    box_ = MakeWidget<Fl_Check_Button>();
    Attach(parent, box_);
}

bool TCheckBox::Checked() const { return box_->value() != 0; }
void TCheckBox::SetChecked(bool checked) { box_->value(checked ? 1 : 0); }

void TCheckBox::SetProperty(const std::string& property, const std::string& value)
{
    if (property != "Checked") Unknown("property", property, Name());
    SetChecked(value == "true");
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* Owner, TWinControl* parent) : TWinControl(Owner)
{
    group_ = MakeWidget<GroupFrame>();
    group_->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);   // the frame draws its caption itself
    group_->end();
    group_->resizable(nullptr);
    Attach(parent, group_);
}

// ---- TPageControl and TTabSheet

TPageControl::TPageControl(TComponent* Owner, TWinControl* parent) : TWinControl(Owner)
{
    tabs_ = MakeWidget<Fl_Tabs>();
    tabs_->end();
    tabs_->resizable(nullptr);
    Attach(parent, tabs_);
}

Fl_Group* TPageControl::Group() const { return tabs_; }

TTabSheet* TPageControl::ActivePage() const
{
    Fl_Widget* shown = tabs_->value();
    return shown ? static_cast<TTabSheet*>(static_cast<TControl*>(shown->user_data())) : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) { tabs_->value(page->Widget()); }

void TPageControl::SetProperty(const std::string& property, const std::string& value)
{
    if (property != "ActivePage") Unknown("property", property, Name());
    for (TTabSheet* page : pages_) {
        if (page->Name() == value) {
            SetActivePage(page);
            return;
        }
    }
    Unknown("page", value, Name());
}

TTabSheet::TTabSheet(TComponent* Owner, TPageControl* pages) : TWinControl(Owner)
{
    sheet_ = MakeWidget<Fl_Group>();
    sheet_->end();
    sheet_->resizable(nullptr);
    sheet_->box(FL_UP_BOX);
    Attach(pages, sheet_);
    const Fl_Widget* frame = pages->Widget();
    sheet_->resize(frame->x(), frame->y() + kTabRowHeight, frame->w(), frame->h() - kTabRowHeight);
    pages->AddPage(this);
}

int TTabSheet::ClientOriginX() const { return sheet_->x() + kSheetInsetX; }
int TTabSheet::ClientOriginY() const { return sheet_->y() + kSheetInsetY; }

// ---- TRichEdit

// The styled text display, which also underlines the runs that ask for it:
// FLTK's style table has no underline of its own.
class RichDisplay : public Fl_Text_Display {
public:
    RichDisplay(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) {}
    std::vector<std::pair<int, int>> underlined;   // [begin, end) byte ranges

    void draw() override
    {
        Fl_Text_Display::draw();
        if (underlined.empty() || buffer() == nullptr) return;
        fl_push_clip(text_area.x, text_area.y, text_area.w, text_area.h);
        fl_color(textcolor());
        for (const auto& [begin, end] : underlined) Underline(begin, end);
        fl_pop_clip();
    }

    // The style table entry that the display draws the byte at `position`
    // with: its style character less 'A', taken into the table's range as
    // FLTK takes it.
    const Style_Table_Entry* StyleAt(int position) const
    {
        if (mStyleBuffer == nullptr || mStyleTable == nullptr || mNStyles <= 0) return nullptr;
        const int index = static_cast<unsigned char>(mStyleBuffer->byte_at(position)) - kFirstStyle;
        return &mStyleTable[std::clamp(index, 0, mNStyles - 1)];
    }

    bool IsUnderlined(int position) const
    {
        return std::any_of(underlined.begin(), underlined.end(),
                           [position](const auto& range) { return range.first <= position && position < range.second; });
    }

    // FLTK names a style by one byte, from 'A' up to the last byte value.
    static constexpr int kFirstStyle = 'A';
    static constexpr std::size_t kStyleCapacity = 256 - kFirstStyle;

private:
    void Underline(int begin, int end)
    {
        for (int pos = begin; pos < end; pos = buffer()->next_char(pos)) {
            int x = 0, y = 0, nextX = 0, nextY = 0;
            if (!position_to_xy(pos, &x, &y)) continue;
            const int next = buffer()->next_char(pos);
            if (!position_to_xy(next, &nextX, &nextY) || nextY != y || nextX <= x) continue;
            const int baseline = y + mMaxsize - 2;
            fl_line(x, baseline, nextX - 1, baseline);
        }
    }
};

struct RichStyles {
    Fl_Text_Buffer buffer;
    std::vector<Fl_Text_Display::Style_Table_Entry> table;
};

namespace {

using StyleEntry = Fl_Text_Display::Style_Table_Entry;

bool SameStyle(const StyleEntry& a, const StyleEntry& b)
{
    return a.color == b.color && a.font == b.font && a.size == b.size;
}

std::size_t FindStyle(const std::vector<StyleEntry>& table, const StyleEntry& entry)
{
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const StyleEntry& e) { return SameStyle(e, entry); });
    return static_cast<std::size_t>(found - table.begin());
}

// The style table for runs drawn with `entries` (one per run): equal entries
// share one. When there are more distinct entries than style characters,
// the first ones but one keep theirs, and the runs past them are drawn in
// `plain`, the last entry.
std::vector<StyleEntry> StyleTable(const std::vector<StyleEntry>& entries, const StyleEntry& plain)
{
    std::vector<StyleEntry> table;
    for (const StyleEntry& entry : entries) {
        if (FindStyle(table, entry) < table.size()) continue;
        if (table.size() == RichDisplay::kStyleCapacity) {
            table.back() = plain;
            break;
        }
        table.push_back(entry);
    }
    return table;
}

// The style of a run in a format; a run without one is drawn in the
// display's own font.
StyleEntry StyleOf(const std::optional<TextFormat>& format, const Fl_Text_Display& display)
{
    if (!format) return {FL_BLACK, display.textfont(), display.textsize(), 0};
    return {FL_BLACK, FormFontFace(format->bold, format->italic), HalfPointsToPixels(format->halfPoints), 0};
}

// The toolkit's buffers end their text at a null byte: a null character (a
// rich text's \'00, a null byte of a plain file) is dropped, so that the
// text after it shows.
std::string WithoutNullCharacters(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

struct StyledText {
    std::string text;
    std::string styles;                              // one style character per byte of text
    std::vector<std::pair<int, int>> underlined;   // [begin, end) byte ranges
};

// The text of the runs, drawn with `entries` (one per run), as the display
// takes it with the style table `table`: a style that is not in the table
// is drawn with its last entry.
StyledText LayOut(const std::vector<TextRun>& runs, const std::vector<StyleEntry>& entries,
                  const std::vector<StyleEntry>& table)
{
    StyledText styled;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string text = WithoutNullCharacters(runs[i].text);
        const std::size_t index = std::min(FindStyle(table, entries[i]), table.size() - 1);
        const int begin = static_cast<int>(styled.text.size());
        if (runs[i].format && runs[i].format->underline)
            styled.underlined.emplace_back(begin, begin + static_cast<int>(text.size()));
        styled.text += text;
        styled.styles.append(text.size(), static_cast<char>(RichDisplay::kFirstStyle + index));
    }
    return styled;
}

}  // namespace

TRichEdit::TRichEdit(TComponent* Owner, TWinControl* parent)
    : TControl(Owner), buffer_(std::make_unique<Fl_Text_Buffer>()), styles_(std::make_unique<RichStyles>())
{
    display_ = MakeWidget<RichDisplay>();
    display_->buffer(buffer_.get());
    display_->color(FL_WHITE);
    Attach(parent, display_);
}

TRichEdit::~TRichEdit() = default;

void TRichEdit::LoadFromFile(const std::string& fileName) { ShowRuns(LoadDisplayRuns(fileName)); }

std::string TRichEdit::Text() const
{
    char* text = buffer_->text();
    const std::string copy = text;
    free(text);
    return copy;
}

void TRichEdit::SetText(const std::string& text) { ShowRuns({{text, std::nullopt}}); }

TShownFormat TRichEdit::ShownFormat(int position) const
{
    const StyleEntry* entry = display_->StyleAt(position);
    if (entry == nullptr) return {display_->textfont(), display_->textsize(), false};
    return {entry->font, entry->size, display_->IsUnderlined(position)};
}

// Each distinct style becomes one entry of the style table, named by a
// character from 'A'; the style buffer holds one character per byte of
// text.
void TRichEdit::ShowRuns(const std::vector<TextRun>& runs)
{
    std::vector<StyleEntry> entries;
    for (const TextRun& run : runs) entries.push_back(StyleOf(run.format, *display_));
    std::vector<StyleEntry>& table = styles_->table;
    table = StyleTable(entries, StyleOf(TextFormat(), *display_));
    if (table.empty()) table.push_back(StyleOf(std::nullopt, *display_));
    StyledText styled = LayOut(runs, entries, table);
    display_->underlined = std::move(styled.underlined);
    // The styles go first: the display measures the text by them as soon
    // as the text changes.
    styles_->buffer.text(styled.styles.c_str());
    display_->highlight_data(&styles_->buffer, table.data(), static_cast<int>(table.size()), RichDisplay::kFirstStyle,
                             nullptr, nullptr);
    buffer_->text(styled.text.c_str());
}

void TRichEdit::SetFont(int face, int size)
{
    display_->textfont(face);
    display_->textsize(size);
}

void TRichEdit::SetProperty(const std::string& property, const std::string& value)
{
    if (property == "ReadOnly" && value == "true") return;   // the display never edits
    if (property == "ScrollBars" && value == "ssVertical") {
        display_->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
        display_->scrollbar_align(FL_ALIGN_RIGHT);
    } else if (property == "BorderStyle" && value == "bsNone") {
        display_->box(FL_FLAT_BOX);
    } else if ((property == "BevelInner" || property == "BevelOuter") && value == "bvNone") {
        // a flat box has no bevel
    } else {
        Unknown("property", property + "=" + value, Name());
    }
}

// ---- TOpenDialog

void TOpenDialog::SetProperty(const std::string& property, const std::string& value)
{
    if (property != "Options") Unknown("property", property, Name());
    static const std::pair<const char*, TOpenOption> names[] = {
        {"ofHideReadOnly", ofHideReadOnly}, {"ofNoChangeDir", ofNoChangeDir},
        {"ofFileMustExist", ofFileMustExist}, {"ofEnableSizing", ofEnableSizing}};
    std::istringstream list(value);
    for (std::string item; std::getline(list, item, ',');) {
        const auto* found = std::find_if(std::begin(names), std::end(names),
                                         [&](const auto& entry) { return item == entry.first; });
        if (found == std::end(names)) Unknown("option", item, Name());
        Options.insert(found->second);
    }
}

bool TOpenDialog::Execute()
{
    std::string before(4096, '\0');
    const bool knowBefore = getcwd(&before[0], before.size()) != nullptr;
    PrepareToolkit();
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title("Open");   // the platform's own caption when a dialog sets none
    if (!fileName_.empty()) {
        chooser.directory(ExtractFilePath(fileName_).c_str());
        chooser.preset_file(fileName_.substr(ExtractFilePath(fileName_).size()).c_str());
    }
    bool confirmed = false;
    while (chooser.show() == 0 && chooser.filename() != nullptr) {
        const std::string chosen = chooser.filename();
        if (Options.count(ofFileMustExist) && !FileExists(chosen)) continue;
        fileName_ = chosen;
        confirmed = true;
        break;
    }
    // Should the directory before the dialog be gone, there is nothing to go back to.
    if (Options.count(ofNoChangeDir) && knowBefore) static_cast<void>(chdir(before.c_str()) == 0);
    return confirmed;
}
