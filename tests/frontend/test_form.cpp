// The main window built from its definition: defaults, key filters as bound
// to the fields, the help page and the close handling; shown on a private X
// server, its captions, its tab order and its dialogs.
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/richtext.h"
#include "platform/toolkit.h"
#include "zorvidesk.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>   // after gtest: Xlib defines None

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A private X server for the widgets, which measure their fonts even while
// hidden. Xvfb picks a free display itself and writes its number to a pipe.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int channel[2];
        if (pipe(channel) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(channel[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            const std::string fd = std::to_string(channel[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(channel[1]);
        std::string number;
        pollfd ready{channel[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&ready, 1, 10000) == 1 && read(channel[0], &c, 1) == 1 && c != '\n') number += c;
        close(channel[0]);
        started_ = !number.empty();
        if (started_) setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    bool Started() const { return started_; }
    ~VirtualDisplay()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

// Runs each test in a fresh working directory, with or without "help.rtf".
class Form : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(display_->Started()) << "Xvfb did not start";
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        if (!previous_.empty()) fs::current_path(previous_);
    }
    void CopyHelp() { fs::copy_file(ZORVI_HELP_FILE, dir_ / "help.rtf"); }
    void WriteHelp(const std::string& content)
    {
        std::ofstream(dir_ / "help.rtf", std::ios::binary | std::ios::trunc) << content;
    }
    std::unique_ptr<TForm1> Create()
    {
        auto form = std::make_unique<TForm1>(nullptr);
        form->AfterConstruction();
        return form;
    }

    static std::unique_ptr<VirtualDisplay> display_;
    fs::path previous_;
    const test_support::TempDir tmp_{"zorvidesk-form"};
    const fs::path dir_ = tmp_.path();
};

std::unique_ptr<VirtualDisplay> Form::display_;

}  // namespace

std::ostream& operator<<(std::ostream& out, const TShownFormat& format)
{
    return out << "{font " << format.font << ", " << format.size << " px" << (format.underline ? ", underlined}" : "}");
}

TEST_F(Form, StartsWithTheDefaults)
{
    CopyHelp();
    const auto form = Create();
    const EngineSettings s = form->Settings();
    EXPECT_EQ(s.genotypes, "alleles.txt");
    EXPECT_EQ(s.outdir, ExtractFilePath(RunningProgramPath()));
    EXPECT_EQ(s.outdir.back(), '/');
    EXPECT_EQ(s.out_file, "output");
    EXPECT_EQ(s.stats, "stats.txt");
    EXPECT_EQ(s.nr_out, "5000");
    EXPECT_EQ(s.acc_rate, "0.005");
    EXPECT_EQ(s.stats_fis, "15");
    EXPECT_EQ(s.stats_fst, "25");
    EXPECT_EQ(s.bh, "1");
    EXPECT_EQ(s.bf, "0");
    EXPECT_EQ(s.hpdi, "0.95");
    EXPECT_EQ(s.nb_procs, std::to_string(MachineProcessorCount()));
    EXPECT_EQ(form->Lprocs2->Caption(), "detected");
    EXPECT_FALSE(s.keep_abc);
    EXPECT_FALSE(s.convert);
    EXPECT_EQ(form->pages->ActivePage(), form->Main);
    EXPECT_TRUE(form->start->Enabled());
    EXPECT_EQ(form->Caption(), "Zorvi v1.0");
    EXPECT_EQ(form->help_rich->Text(), LoadDisplayText("help.rtf"));
    EXPECT_NE(form->help_rich->Text().find("\nSample size: "), std::string::npos);
}

TEST_F(Form, ProcessorDetectionFailsForAMissingKey)
{
    EXPECT_EQ(DetectProcessors(kProcessorKey), std::optional<int>(MachineProcessorCount()));
    EXPECT_EQ(DetectProcessors("\\HARDWARE\\DESCRIPTION\\System\\NoSuchKey"), std::nullopt);
}

TEST_F(Form, FiltersAreBoundToTheirFields)
{
    CopyHelp();
    const auto form = Create();
    enum Kind { Integer, Decimal, Free };
    const std::vector<std::pair<TEdit*, Kind>> fields = {
        {form->nr_out, Integer}, {form->stats_fis, Integer}, {form->stats_fst, Integer},
        {form->bh, Integer},     {form->bf, Integer},        {form->nb_procs, Integer},
        {form->acc_rate, Decimal}, {form->hpdi, Decimal},
        {form->outdir, Free},    {form->out_file, Free},     {form->genotypes, Free}, {form->stats, Free},
    };
    for (const auto& [edit, kind] : fields) {
        EXPECT_EQ(edit->OfferKey('7'), '7') << edit->Name();
        EXPECT_EQ(edit->OfferKey('\b'), '\b') << edit->Name();
        EXPECT_EQ(edit->OfferKey('.'), kind == Integer ? '\0' : '.') << edit->Name();
        EXPECT_EQ(edit->OfferKey('a'), kind == Free ? 'a' : '\0') << edit->Name();
    }
}

TEST_F(Form, KeyFiltersKeepOnlyTheirCharacters)
{
    CopyHelp();
    const auto form = Create();
    struct Case {
        char key;
        bool integer, decimal, signedDecimal;
    };
    const Case cases[] = {
        {'0', true, true, true},     {'9', true, true, true},      {'\b', true, true, true},
        {'.', false, true, true},    {'-', false, false, true},    {'+', false, false, false},
        {'a', false, false, false},  {' ', false, false, false},   {',', false, false, false},
        {'\r', false, false, false}, {'\t', false, false, false},  {27, false, false, false},
        {3, false, false, false},    {127, false, false, false},   {'\xE9', false, false, false},
    };
    for (const Case& c : cases) {
        char integer = c.key, decimal = c.key, signedDecimal = c.key;
        form->IntEdit(form->nr_out, integer);
        form->FloatEdit(form->acc_rate, decimal);
        form->mean_alphaKeyPress(form->hpdi, signedDecimal);
        EXPECT_EQ(integer, c.integer ? c.key : '\0') << int(c.key);
        EXPECT_EQ(decimal, c.decimal ? c.key : '\0') << int(c.key);
        EXPECT_EQ(signedDecimal, c.signedDecimal ? c.key : '\0') << int(c.key);
    }
}

TEST_F(Form, MissingHelpFileIsReportedAndTheFormStillWorks)
{
    TForm1 form(nullptr);
    try {
        form.AfterConstruction();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("help.rtf"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(form.help_rich->Text(), "");
    EXPECT_EQ(form.Settings().nr_out, "5000");
}

TEST_F(Form, ClosingEnablesStartAndNeverRefuses)
{
    CopyHelp();
    const auto form = Create();
    form->start->SetEnabled(false);
    bool canClose = true;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(form->start->Enabled());
    canClose = false;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_FALSE(canClose);
}

namespace {

// Draws what is pending and waits until the X server has drawn it.
void FinishDrawing()
{
    Fl::flush();
    XSync(fl_display, False);
}

// Waits, at most `tries` twentieths of a second, until the window is on
// show and has nothing left to redraw, and finishes the drawing.
void WaitUntilDrawn(Fl_Window* window, int tries)
{
    for (int i = 0; i < tries && (!window->visible() || window->damage()); ++i) Fl::wait(0.05);
    FinishDrawing();
}

// Shows the form and waits, at most five seconds, until it is drawn.
void ShowAndDraw(TForm1& form)
{
    form.Show();
    WaitUntilDrawn(form.Widget()->as_window(), 100);
}

// Hands the window a key press, with the modifier keys of `state` held.
void PressKey(Fl_Window* window, int key, int state = 0)
{
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, window);
}

// The RGB pixels of a drawn window.
std::vector<unsigned char> Pixels(Fl_Window* window)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(window->w()) * window->h() * 3);
    window->make_current();
    fl_read_image(pixels.data(), 0, 0, window->w(), window->h());
    return pixels;
}

// Whether the pixel of the window at (x, y), window coordinates, is of
// another colour than `background`.
bool InkAt(const std::vector<unsigned char>& pixels, const Fl_Window* window, int x, int y, Fl_Color background)
{
    unsigned char r = 0, g = 0, b = 0;
    Fl::get_color(background, r, g, b);
    const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * window->w() + x) * 3];
    return p[0] != r || p[1] != g || p[2] != b;
}

// Whether the window holds any pixel other than the background colour in
// columns [x0, x1) of rows [y0, y1), window coordinates.
bool HasInk(const std::vector<unsigned char>& pixels, const Fl_Window* window, int x0, int x1, int y0, int y1)
{
    for (int y = std::max(y0, 0); y < std::min(y1, window->h()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, window->w()); ++x)
            if (InkAt(pixels, window, x, y, FL_BACKGROUND_COLOR)) return true;
    return false;
}

// The nearest widget of the same group that begins right of the label and
// shares rows with it.
const Fl_Widget* ControlToTheRight(const Fl_Widget* label)
{
    const Fl_Widget* nearest = nullptr;
    const Fl_Group* group = label->parent();
    for (int i = 0; i < group->children(); ++i) {
        const Fl_Widget* w = group->child(i);
        const bool sharesRows = w->y() < label->y() + label->h() && label->y() < w->y() + w->h();
        if (w != label && sharesRows && w->x() > label->x() && (nearest == nullptr || w->x() < nearest->x()))
            nearest = w;
    }
    return nearest;
}

}  // namespace

// Each caption, measured with the toolkit's own text measurement in the
// label's font, ends before the control to its right begins, and is drawn
// there: ink inside the measured width, none in the gap up to the control.
TEST_F(Form, EveryCaptionEndsBeforeTheControlToItsRight)
{
    CopyHelp();
    const auto form = Create();
    ShowAndDraw(*form);
    const std::vector<TLabel*> labels = {
        form->Loutdir, form->Lout_file, form->Lgenotypes, form->Lbh,      form->Lbf,       form->Lprocs,
        form->Lhpdi,   form->Lstats,    form->Lprocs2,    form->Lsize,    form->Lacc_rate, form->Lstatsfis,
        form->Lstatsfst};
    for (const char* processors : {"detected", "detection failed"}) {
        form->Lprocs2->SetCaption(processors);
        Fl_Window* window = form->Widget()->as_window();
        WaitUntilDrawn(window, 20);
        const std::vector<unsigned char> pixels = Pixels(window);
        for (const TLabel* label : labels) {
            const Fl_Widget* box = label->Widget();
            fl_font(box->labelfont(), box->labelsize());
            const int width = static_cast<int>(fl_width(label->Caption().c_str()));
            const Fl_Widget* next = ControlToTheRight(box);
            ASSERT_NE(next, nullptr) << label->Name();
            const int end = box->x() + width;
            EXPECT_LE(end, next->x()) << label->Name() << " \"" << label->Caption() << "\"";
            EXPECT_TRUE(HasInk(pixels, window, box->x(), end, box->y(), box->y() + box->h())) << label->Name();
            EXPECT_FALSE(HasInk(pixels, window, end, next->x(), box->y(), box->y() + box->h()))
                << label->Name() << " \"" << label->Caption() << "\" is drawn past its measured end";
        }
    }
}

// Tab and Shift+Tab visit the page strip and then every control of the
// page on show in tab order, wrapping at both ends, from wherever the
// focus is.
TEST_F(Form, TabCyclesThroughTheTabOrder)
{
    CopyHelp();
    const auto form = Create();
    ShowAndDraw(*form);
    const std::vector<Fl_Widget*> order = {
        form->pages->Widget(),     form->start->Widget(),     form->outdir->Widget(),   form->out_file->Widget(),
        form->genotypes->Widget(), form->Browseoutdir->Widget(), form->Browsegenotypes->Widget(),
        form->nr_out->Widget(),    form->acc_rate->Widget(),  form->stats_fis->Widget(), form->stats_fst->Widget(),
        form->bh->Widget(),        form->bf->Widget(),        form->convert->Widget(),  form->keep_abc->Widget(),
        form->nb_procs->Widget(),  form->hpdi->Widget(),      form->stats->Widget()};
    EXPECT_EQ(form->TabStops(), order);
    auto press = [&](int state) { PressKey(form->Widget()->as_window(), FL_Tab, state); };
    Fl::focus(nullptr);
    for (std::size_t round = 0; round < 2 * order.size(); ++round) {
        press(0);
        ASSERT_EQ(Fl::focus(), order[round % order.size()]) << "forward, step " << round;
    }
    for (std::size_t round = 0; round < 2 * order.size(); ++round) {
        press(FL_SHIFT);
        ASSERT_EQ(Fl::focus(), order[(3 * order.size() - 2 - round) % order.size()]) << "backward, step " << round;
    }
    form->pages->SetActivePage(form->Help);
    EXPECT_EQ(form->TabStops(), (std::vector<Fl_Widget*>{form->pages->Widget(), form->help_rich->Widget()}));
    Fl::e_state = 0;
}

// Enter acts on the focused control alone, wherever Tab has put the focus:
// each push button is pressed, as by Space, edits and boxes keep their
// texts and states, and the focus stays. Space still ticks a box.
TEST_F(Form, EnterPressesTheFocusedButtonAndLeavesTheFocus)
{
    CopyHelp();
    const auto form = Create();
    ShowAndDraw(*form);
    std::map<const TButton*, int> presses;
    for (TButton* button : {form->start, form->Browseoutdir, form->Browsegenotypes})
        button->OnClick = [&presses, button](TObject*) { ++presses[button]; };
    auto press = [&](int key) { PressKey(form->Widget()->as_window(), key); };
    Fl::focus(nullptr);
    for (Fl_Widget* stop : form->TabStops()) {
        press(FL_Tab);
        ASSERT_EQ(Fl::focus(), stop);
        const std::string before = BuildEngineParameters(form->Settings());
        for (int key : {FL_Enter, FL_KP_Enter}) {
            press(key);
            EXPECT_EQ(Fl::focus(), stop) << "key " << key;
            EXPECT_EQ(BuildEngineParameters(form->Settings()), before) << "key " << key;
        }
    }
    EXPECT_EQ(presses, (std::map<const TButton*, int>{
                           {form->start, 2}, {form->Browseoutdir, 2}, {form->Browsegenotypes, 2}}));
    ASSERT_TRUE(form->convert->Widget()->take_focus());
    press(' ');
    EXPECT_TRUE(form->convert->Checked());
    EXPECT_EQ(Fl::focus(), form->convert->Widget());
}

// Escape closes nothing, wherever Tab has put the focus: the form stays
// open and on show, the focus and every text stay. The close box still
// closes the form.
TEST_F(Form, EscapeLeavesTheFormOpenAndTheFocus)
{
    CopyHelp();
    const auto form = Create();
    ShowAndDraw(*form);
    Fl_Window* window = form->Widget()->as_window();
    Fl::focus(nullptr);
    const std::vector<Fl_Widget*> stops = form->TabStops();
    for (std::size_t i = 0; i < stops.size(); ++i) {
        PressKey(window, FL_Tab);
        ASSERT_EQ(Fl::focus(), stops[i]);
        const std::string before = BuildEngineParameters(form->Settings());
        PressKey(window, FL_Escape);
        ASSERT_FALSE(form->Closed()) << "closed by Escape on tab stop " << i;
        EXPECT_TRUE(window->shown()) << "tab stop " << i;
        EXPECT_EQ(Fl::focus(), stops[i]) << "tab stop " << i;
        EXPECT_EQ(BuildEngineParameters(form->Settings()), before) << "tab stop " << i;
    }
    Fl::e_number = FL_CLOSE;
    window->do_callback();
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(window->shown());
}

// Every failure to load the help file is reported with the file's name and
// the reason; a control word whose number does not fit is skipped.
TEST_F(Form, HelpFileFailuresNameTheFileAndTheReason)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a directory", [](const fs::path& dir) { fs::create_directory(dir / "help.rtf"); }, "Is a directory"},
        {"a read error", [](const fs::path& dir) { fs::create_symlink("/proc/self/mem", dir / "help.rtf"); },
         "Input/output error"},
    };
    for (const Case& c : cases) {
        c.make(dir_);
        TForm1 form(nullptr);
        try {
            form.AfterConstruction();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("\"help.rtf\""), std::string::npos) << c.what << ": " << e.Message();
            EXPECT_NE(e.Message().find(c.reason), std::string::npos) << c.what << ": " << e.Message();
        }
        EXPECT_EQ(form.help_rich->Text(), "");
        fs::remove(dir_ / "help.rtf");
    }
    WriteHelp("{\\rtf1 {\\b Help}\\fs99999999999999999999 text\\u99999999999 goes on\\par}");
    const auto form = Create();
    EXPECT_EQ(form->help_rich->Text(), "Helptextgoes on\n");
}

// What the help page hands the toolkit for each character: the face of
// its emphasis, its size and its underline; a file that is not rich text
// in the box's own font.
TEST_F(Form, HelpPageShowsEachRunInItsFormat)
{
    WriteHelp("{\\rtf1 a{\\b b}{\\i c}{\\ul d}{\\fs40 e}{\\b\\i\\ul\\fs12 f}g}");
    const auto form = Create();
    ASSERT_EQ(form->help_rich->Text(), "abcdefg");
    const int regular = FormFontFace(false, false), bold = FormFontFace(true, false);
    const int italic = FormFontFace(false, true), boldItalic = FormFontFace(true, true);
    EXPECT_EQ((std::set<int>{regular, bold, italic, boldItalic}).size(), 4u);
    const TShownFormat expected[] = {{regular, 16, false}, {bold, 16, false},  {italic, 16, false},
                                     {regular, 16, true},  {regular, 27, false}, {boldItalic, 8, true},
                                     {regular, 16, false}};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(form->help_rich->ShownFormat(i), expected[i]) << "abcdefg"[i];

    WriteHelp("plain {\\b text}");
    const auto plain = Create();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(plain->help_rich->ShownFormat(i), (TShownFormat{regular, 11, false})) << i;
}

// A null character, which would end the toolkit's text, is dropped: the
// text after it shows, each character in its own format.
TEST_F(Form, HelpPageDropsNullCharacters)
{
    WriteHelp("{\\rtf1 one\\'00two {\\b three} \\u0?four}");
    const auto form = Create();
    EXPECT_EQ(form->help_rich->Text(), "onetwo three four");
    EXPECT_EQ(form->help_rich->ShownFormat(7), (TShownFormat{FormFontFace(true, false), 16, false}));
    EXPECT_EQ(form->help_rich->ShownFormat(13), (TShownFormat{FormFontFace(false, false), 16, false}));

    WriteHelp(std::string("plain\0text", 10));
    EXPECT_EQ(Create()->help_rich->Text(), "plaintext");
}

// A plain help file that is not UTF-8 reaches the toolkit converted: the
// display's buffer holds exactly the converted text, which the toolkit
// walks character by character to its end, and each line end of the file
// begins a new row.
TEST_F(Form, HelpPageHoldsAPlainFileConvertedToUtf8)
{
    struct Case {
        std::string file;
        std::string shown;
        std::size_t characters;
        int rows;
    };
    const std::vector<Case> cases = {
        {"ab\xFC", "ab\xC3\xBC", 3, 1},
        {"caf\xE9 na\xEFve \xFC\nsecond line", "caf\xC3\xA9 na\xC3\xAFve \xC3\xBC\nsecond line", 24, 2},
        {"one\r\ntwo\xE9\r\n", "one\ntwo\xC3\xA9\n", 9, 2},
        {"\xE2\n\xF0\x9F\n\xF0\x9F\x98\x80\xE2\x82", "\xC3\xA2\n\xC3\xB0\xC5\xB8\n\xF0\x9F\x98\x80\xC3\xA2\xE2\x80\x9A",
         8, 3},
    };
    for (const Case& c : cases) {
        WriteHelp(c.file);
        const auto form = Create();
        form->pages->SetActivePage(form->Help);
        ShowAndDraw(*form);
        EXPECT_EQ(form->help_rich->Text(), c.shown);
        const auto* display = static_cast<const Fl_Text_Display*>(form->help_rich->Widget());
        Fl_Text_Buffer* buffer = display->buffer();
        EXPECT_EQ(buffer->length(), static_cast<int>(c.shown.size()));
        std::size_t characters = 0;
        for (int pos = 0; pos < buffer->length(); pos = buffer->next_char(pos)) ++characters;
        EXPECT_EQ(characters, c.characters) << c.shown;
        std::set<int> rows;
        for (int pos = 0; pos < buffer->length(); pos = buffer->next_char(pos)) {
            int x = 0, y = 0;
            if (display->position_to_xy(pos, &x, &y)) rows.insert(y);
        }
        EXPECT_EQ(static_cast<int>(rows.size()), c.rows) << c.shown;
    }
}

// Each distinct format gets a style of its own, up to the toolkit's limit
// of 191 (its style characters run from 'A' to the last byte value); past
// it, the runs are shown in the plain format of rich text (regular, 16 px),
// never in the format of another run.
TEST_F(Form, HelpPageGivesEachFormatItsOwnStyleUpToTheToolkitsLimit)
{
    struct Style {
        bool bold;
        int pixels;
    };
    std::vector<Style> styles;
    for (bool bold : {false, true})
        for (int pixels = 1; pixels <= 144; ++pixels) styles.push_back({bold, pixels});
    const TShownFormat plain{FormFontFace(false, false), 16, false};
    for (std::size_t count : {30u, 191u, 192u, 288u}) {
        std::string rtf = "{\\rtf1 ";
        for (std::size_t i = 0; i < count; ++i)
            rtf += std::string("{") + (styles[i].bold ? "\\b" : "") + "\\fs" + std::to_string(3 * styles[i].pixels / 2)
                 + " x}";
        WriteHelp(rtf + "}");
        const auto form = Create();
        ASSERT_EQ(form->help_rich->Text(), std::string(count, 'x'));
        for (std::size_t i = 0; i < count; ++i) {
            const TShownFormat own{FormFontFace(styles[i].bold, false), styles[i].pixels, false};
            const TShownFormat expected = count > 191 && i >= 190 ? plain : own;
            const TShownFormat shown = form->help_rich->ShownFormat(static_cast<int>(i));
            if (!(shown == expected)) {
                ADD_FAILURE() << count << " formats: run " << i << " shown in " << shown << ", not " << expected;
                break;
            }
        }
    }
}

// The underline is drawn: under an underlined word a row of ink runs the
// word's width; under the same word without underline no such row does.
TEST_F(Form, HelpPageDrawsTheUnderline)
{
    WriteHelp("{\\rtf1 {\\ul iiiiii} iiiiii\\par next}");
    const auto form = Create();
    form->pages->SetActivePage(form->Help);
    ShowAndDraw(*form);
    Fl_Window* window = form->Widget()->as_window();
    const auto* display = static_cast<const Fl_Text_Display*>(form->help_rich->Widget());
    const std::vector<unsigned char> pixels = Pixels(window);
    // The longest run of ink in one row of the first line under the
    // characters [begin, end); the second line begins at 14.
    int left = 0, top = 0, bottom = 0;
    ASSERT_TRUE(display->position_to_xy(0, &left, &top) && display->position_to_xy(14, &left, &bottom));
    ASSERT_GT(bottom, top);
    auto longestInk = [&](int begin, int end, int& width) {
        int x0 = 0, x1 = 0, y = 0;
        EXPECT_TRUE(display->position_to_xy(begin, &x0, &y) && display->position_to_xy(end, &x1, &y));
        width = x1 - x0;
        int longest = 0;
        for (int row = top; row < bottom; ++row) {
            int run = 0;
            for (int x = x0; x < x1; ++x) {
                run = InkAt(pixels, window, x, row, display->color()) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    };
    int underlinedWidth = 0, plainWidth = 0;
    const int underlined = longestInk(0, 6, underlinedWidth);
    const int plain = longestInk(7, 13, plainWidth);
    EXPECT_GT(underlinedWidth, 6);
    EXPECT_GE(underlined, underlinedWidth - 1);
    EXPECT_LT(plain, plainWidth / 2);
}

namespace {

// What a modal box showed before one injected key.
struct BoxProbe {
    int key;
    bool found = false;
    bool inkBelowText = true;
    std::string title;
};

// Once a modal window (or, with none, the window on top) is up, looks at it and presses the probe's key in
// it; until then it looks again every tenth of a second.
void ProbeTick(void* data)
{
    auto* p = static_cast<BoxProbe*>(data);
    Fl_Window* box = Fl::modal() != nullptr ? Fl::modal() : Fl::first_window();
    if (box == nullptr || !box->visible()) {
        Fl::repeat_timeout(0.1, ProbeTick, data);
        return;
    }
    p->found = true;
    p->title = box->label() ? box->label() : "";
    FinishDrawing();
    const std::vector<unsigned char> pixels = Pixels(box);
    const Fl_Widget* text = box->child(0);
    const Fl_Widget* button = box->child(box->children() - 1);
    p->inkBelowText = HasInk(pixels, box, 0, box->w(), text->y() + text->h(), button->y());
    PressKey(box, p->key);
    // A loop waiting for the box to go looks again only once something
    // wakes it.
    Fl::add_timeout(0.05, [](void*) {}, nullptr);
}

// Probes the next modal window (a timer, since a box runs its own loop).
void ProbeModal(BoxProbe& probe) { Fl::add_timeout(0.1, ProbeTick, &probe); }

}  // namespace

// The Yes/No box answers Enter with Yes and Escape with No, and keeps its
// text on one line.
TEST_F(Form, MessageBoxAnswersEnterAndEscape)
{
    for (const auto& [key, answer] : {std::pair{FL_Enter, mrYes}, std::pair{FL_Escape, mrNo}}) {
        BoxProbe probe{key, false, true, ""};
        ProbeModal(probe);
        EXPECT_EQ(MessageDlg("Are you sure you want to stop the job ?", mtCustom, {mbYes, mbNo}, 0), answer);
        EXPECT_TRUE(probe.found);
        EXPECT_FALSE(probe.inkBelowText) << "the text wraps onto a second line";
    }
}

// The file-open dialog, which is given no title, shows the usual "Open",
// and writes no file into the home directory. The test asks for FLTK's own
// chooser, whose window it can see, rather than the desktop's, which gets
// the same title.
TEST_F(Form, FileOpenDialogIsTitledOpenAndWritesNothing)
{
    CopyHelp();
    const fs::path home = dir_ / "home";
    fs::create_directory(home);
    const test_support::ScopedEnvironment homeHere("HOME", home.string());
    const auto form = Create();
    const bool desktopChooser = Fl::option(Fl::OPTION_FNFC_USES_GTK);
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    BoxProbe probe{FL_Escape, false, true, ""};
    ProbeModal(probe);
    EXPECT_FALSE(form->OpenData->Execute());
    Fl::option(Fl::OPTION_FNFC_USES_GTK, desktopChooser);
    EXPECT_EQ(probe.title, "Open");
    EXPECT_TRUE(fs::is_empty(home)) << fs::begin(fs::recursive_directory_iterator(home))->path();
}

namespace {

const char* const kEngineNowhere =
    "Could not start zorvirun: it was found neither in the working directory, nor beside this program, nor on PATH";

}  // namespace

// When the engine cannot be started, Start raises an error naming the
// program and the reason, and is enabled again.
TEST_F(Form, StartThatFailsNamesTheProgramAndTheReasonAndEnablesStart)
{
    CopyHelp();
    // PATH names only an empty directory: no engine is found unless the
    // test puts one in the working directory.
    fs::create_directory(dir_ / "empty");
    const test_support::ScopedEnvironment path("PATH", (dir_ / "empty").string());
    const std::string here = fs::canonical(dir_).string();
    struct Case {
        const char* what;
        bool engine;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"nowhere", false, kEngineNowhere},
        {"not executable", true, "Could not start zorvirun: " + here + "/zorvirun: Permission denied"},
    };
    for (const Case& c : cases) {
        if (c.engine) std::ofstream(dir_ / "zorvirun") << "#!/bin/sh\n";
        const auto form = Create();
        try {
            form->start->Click();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        EXPECT_TRUE(form->start->Enabled()) << c.what;
    }
}

namespace {

// A probe that also keeps the labels of the box's widgets, in order.
struct LabelProbe {
    BoxProbe box;
    std::vector<std::string> labels;
};

void LabelTick(void* data)
{
    auto* p = static_cast<LabelProbe*>(data);
    const Fl_Window* box = Fl::modal();
    if (box == nullptr || !box->visible()) {
        Fl::repeat_timeout(0.1, LabelTick, data);
        return;
    }
    for (int i = 0; i < box->children(); ++i)
        p->labels.push_back(box->child(i)->label() != nullptr ? box->child(i)->label() : "");
    ProbeTick(&p->box);
}

}  // namespace

// In the program, the failure shows as the application's error box, which
// Enter and Escape close; the window stays, with Start enabled.
TEST_F(Form, StartThatFailsShowsAnErrorBoxThatEnterAndEscapeClose)
{
    CopyHelp();
    // PATH names only an empty directory: no engine is found unless the
    // test puts one in the working directory.
    fs::create_directory(dir_ / "empty");
    const test_support::ScopedEnvironment path("PATH", (dir_ / "empty").string());
    TApplication application;
    application.Initialize();
    application.SetTitle("Zorvi");
    TForm1* form = nullptr;
    application.CreateForm(form);
    ShowAndDraw(*form);
    for (int key : {FL_Enter, FL_Escape}) {
        LabelProbe probe{{key, false, true, ""}, {}};
        Fl::add_timeout(0.1, LabelTick, &probe);
        form->start->Click();
        EXPECT_TRUE(probe.box.found) << "key " << key;
        EXPECT_EQ(probe.box.title, "Zorvi");
        EXPECT_EQ(probe.labels, (std::vector<std::string>{"X", kEngineNowhere, "OK"}));
        EXPECT_EQ(Fl::modal(), nullptr) << "the box is still open after key " << key;
        EXPECT_TRUE(form->start->Enabled());
        EXPECT_TRUE(form->Widget()->visible());
    }
}
