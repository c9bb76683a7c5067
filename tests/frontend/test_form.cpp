// The main window built from its definition, without showing it: defaults,
// key filters as bound to the fields, the help page and the close handling.
#include "platform/registry.h"
#include "platform/richtext.h"
#include "zorvidesk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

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
        std::string pattern = (fs::temp_directory_path() / "zorvidesk-form-XXXXXX").string();
        dir_ = mkdtemp(&pattern[0]);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    void CopyHelp() { fs::copy_file(ZORVI_HELP_FILE, dir_ / "help.rtf"); }
    std::unique_ptr<TForm1> Create()
    {
        auto form = std::make_unique<TForm1>(nullptr);
        form->AfterConstruction();
        return form;
    }

    static std::unique_ptr<VirtualDisplay> display_;
    fs::path previous_;
    fs::path dir_;
};

std::unique_ptr<VirtualDisplay> Form::display_;

}  // namespace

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
