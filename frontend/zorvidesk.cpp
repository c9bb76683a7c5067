/*
 * Defines the desktop front end's main form: its layout as a data table, the name tables that
 * AssignField and FindMethod search for components and handlers, and the handlers themselves. The
 * constructor loads Form1Definition, then defaults the output directory to the program's own and
 * the processor count to what the registry reports. The Start handler gathers the boxes into
 * EngineSettings, builds a parameter string and starts zorvirun through ShellExecuteWithReason,
 * raising Exception when that fails. Key-press handlers restrict the numeric boxes to digits and a
 * few signs.
 */
#include "zorvidesk.h"

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/shell.h"

#include <cstring>

TForm1* Form1 = nullptr;

// The key below HKEY_LOCAL_MACHINE whose subkey count DetectProcessors reports.
const char* const kProcessorKey = "\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor";

namespace {

// Keeps the digits, backspace and the characters of `extra`; every other
// key (letters, signs, blanks, other control characters, anything outside
// ASCII) is discarded.
void FilterKey(char& Key, const char* extra)
{
    // '\0' is excluded first because strchr would find the terminator of extra. A byte outside
    // ASCII is negative where char is signed, so it fails the digit range and is not in extra.
    const bool kept = (Key >= '0' && Key <= '9') || Key == '\b'
        || (Key != '\0' && std::strchr(extra, Key) != nullptr);
    if (!kept) Key = '\0';
}

const std::vector<TPublishedField<TForm1>>& Fields()
{
    // Built once, on first use, and shared by every form; the names are those of the components in
    // Form1Definition.
    static const std::vector<TPublishedField<TForm1>> fields = {
        Published("OpenData", &TForm1::OpenData), Published("pages", &TForm1::pages),
        Published("Main", &TForm1::Main), Published("Loutdir", &TForm1::Loutdir),
        Published("Lout_file", &TForm1::Lout_file), Published("Lgenotypes", &TForm1::Lgenotypes),
        Published("Lbh", &TForm1::Lbh), Published("Lbf", &TForm1::Lbf),
        Published("Lprocs", &TForm1::Lprocs), Published("Lhpdi", &TForm1::Lhpdi),
        Published("Lstats", &TForm1::Lstats), Published("start", &TForm1::start),
        Published("outdir", &TForm1::outdir), Published("out_file", &TForm1::out_file),
        Published("genotypes", &TForm1::genotypes), Published("Browseoutdir", &TForm1::Browseoutdir),
        Published("Browsegenotypes", &TForm1::Browsegenotypes), Published("paramABC", &TForm1::paramABC),
        Published("Lsize", &TForm1::Lsize), Published("Lacc_rate", &TForm1::Lacc_rate),
        Published("Lstatsfis", &TForm1::Lstatsfis), Published("Lstatsfst", &TForm1::Lstatsfst),
        Published("nr_out", &TForm1::nr_out), Published("acc_rate", &TForm1::acc_rate),
        Published("stats_fis", &TForm1::stats_fis), Published("stats_fst", &TForm1::stats_fst),
        Published("bh", &TForm1::bh), Published("bf", &TForm1::bf),
        Published("convert", &TForm1::convert), Published("keep_abc", &TForm1::keep_abc),
        Published("nb_procs", &TForm1::nb_procs), Published("hpdi", &TForm1::hpdi),
        Published("stats", &TForm1::stats), Published("Help", &TForm1::Help),
        Published("help_rich", &TForm1::help_rich), Published("Lprocs2", &TForm1::Lprocs2),
    };
    return fields;
}

const std::vector<TPublishedMethod<TForm1>>& Methods()
{
    // The strings here are what the event entries of Form1Definition, the form's own and each
    // component's, name as handlers.
    static const std::vector<TPublishedMethod<TForm1>> methods = {
        {"startClick", &TForm1::startClick},
        {"StopClick", &TForm1::StopClick},
        {"FormCloseQuery", &TForm1::FormCloseQuery},
        {"BrowseoutdirClick", &TForm1::BrowseoutdirClick},
        {"BrowsegenotypesClick", &TForm1::BrowsegenotypesClick},
        {"FloatEdit", &TForm1::FloatEdit},
        {"IntEdit", &TForm1::IntEdit},
        {"mean_alphaKeyPress", &TForm1::mean_alphaKeyPress},
        {"FormCreate", &TForm1::FormCreate},
    };
    return methods;
}

}  // namespace

const TFormDefinition& Form1Definition()
{
    // The form's own values come first, then its events, then the components, each parent row
    // before its children. The boxes start with the texts shown, e.g. nr_out "5000" and acc_rate
    // "0.005"; nb_procs "1" is overwritten by the constructor when detection works.
    static const TFormDefinition definition = {
        "Zorvi v1.0", 396, 216, 505, 247, "bsSingle", "clBtnFace", "MS Sans Serif", -11, false,
        {{"OnCreate", "FormCreate"}, {"OnCloseQuery", "FormCloseQuery"}},
        {
            // class, name, parent, left, top, width, height, text, tab order, properties, events
            {"TPageControl", "pages", "", 0, 0, 505, 248, nullptr, 0, {{"ActivePage", "Main"}}, {}},
            {"TTabSheet", "Main", "pages", kNotSet, kNotSet, kNotSet, kNotSet, "Main", kNotSet, {}, {}},
            {"TLabel", "Loutdir", "Main", 3, 48, kNotSet, kNotSet, "Output files directory: ", kNotSet, {}, {}},
            {"TLabel", "Lout_file", "Main", 18, 80, kNotSet, kNotSet, "Output files prefix: ", kNotSet, {}, {}},
            {"TLabel", "Lgenotypes", "Main", 59, 17, kNotSet, kNotSet, "Input file:", kNotSet, {}, {}},
            {"TLabel", "Lbh", "Main", 30, 148, kNotSet, kNotSet, "Bias for hiddent loci:", kNotSet, {}, {}},
            {"TLabel", "Lbf", "Main", 176, 148, kNotSet, kNotSet, "Bias for fixed loci:", kNotSet, {}, {}},
            {"TLabel", "Lprocs", "Main", 3, 189, kNotSet, kNotSet, "Nb of processors:", kNotSet, {}, {}},
            {"TLabel", "Lhpdi", "Main", 235, 114, kNotSet, kNotSet, "HPDI:", kNotSet, {}, {}},
            {"TLabel", "Lstats", "Main", 2, 113, kNotSet, kNotSet, "Statistics file:", kNotSet, {}, {}},
            {"TLabel", "Lprocs2", "Main", 131, 189, kNotSet, kNotSet, nullptr, kNotSet, {}, {}},
            {"TButton", "start", "Main", 218, 172, 80, 41, "Start", 0, {}, {{"OnClick", "startClick"}}},
            {"TEdit", "outdir", "Main", 114, 46, 153, 21, nullptr, 1, {}, {}},
            {"TEdit", "out_file", "Main", 114, 78, 152, 21, "output", 2, {}, {}},
            {"TEdit", "genotypes", "Main", 114, 14, 152, 21, "alleles.txt", 3, {}, {}},
            {"TButton", "Browseoutdir", "Main", 273, 48, 17, 17, "...", 4, {}, {{"OnClick", "BrowseoutdirClick"}}},
            {"TButton", "Browsegenotypes", "Main", 273, 16, 16, 17, "...", 5, {},
             {{"OnClick", "BrowsegenotypesClick"}}},
            {"TGroupBox", "paramABC", "Main", 312, 5, 177, 145, "ABC algorithm settings", 6, {}, {}},
            {"TLabel", "Lsize", "paramABC", 16, 23, kNotSet, kNotSet, "Sample size:", kNotSet, {}, {}},
            {"TLabel", "Lacc_rate", "paramABC", 16, 55, kNotSet, kNotSet, "Acceptance rate:", kNotSet, {}, {}},
            {"TLabel", "Lstatsfis", "paramABC", 16, 84, kNotSet, kNotSet, "Nb stats for Fis:", kNotSet, {}, {}},
            {"TLabel", "Lstatsfst", "paramABC", 16, 112, kNotSet, kNotSet, "Nb stats for Fst:", kNotSet, {}, {}},
            {"TEdit", "nr_out", "paramABC", 107, 19, 38, 21, "5000", 0, {}, {{"OnKeyPress", "IntEdit"}}},
            {"TEdit", "acc_rate", "paramABC", 108, 50, 45, 21, "0.005", 1, {}, {{"OnKeyPress", "FloatEdit"}}},
            {"TEdit", "stats_fis", "paramABC", 107, 80, 30, 21, "15", 2, {}, {{"OnKeyPress", "IntEdit"}}},
            {"TEdit", "stats_fst", "paramABC", 107, 108, 30, 21, "25", 3, {}, {{"OnKeyPress", "IntEdit"}}},
            {"TEdit", "bh", "Main", 132, 144, 22, 21, "1", 7, {}, {{"OnKeyPress", "IntEdit"}}},
            {"TEdit", "bf", "Main", 264, 144, 22, 21, "0", 8, {}, {{"OnKeyPress", "IntEdit"}}},
            {"TCheckBox", "convert", "Main", 321, 189, 156, 17, "Convert data to codominant", 9,
             {{"Checked", "false"}}, {}},
            {"TCheckBox", "keep_abc", "Main", 321, 164, 132, 17, "Keep internal ABC files", 10,
             {{"Checked", "false"}}, {}},
            {"TEdit", "nb_procs", "Main", 94, 185, 30, 21, "1", 11, {}, {{"OnKeyPress", "IntEdit"}}},
            {"TEdit", "hpdi", "Main", 270, 111, 34, 21, "0.95", 12, {}, {{"OnKeyPress", "FloatEdit"}}},
            {"TEdit", "stats", "Main", 74, 110, 152, 21, "stats.txt", 13, {}, {}},
            {"TTabSheet", "Help", "pages", kNotSet, kNotSet, kNotSet, kNotSet, "Help", kNotSet, {}, {}},
            {"TRichEdit", "help_rich", "Help", 0, 0, 494, 226, nullptr, 0,
             {{"ReadOnly", "true"}, {"ScrollBars", "ssVertical"}, {"BorderStyle", "bsNone"},
              {"BevelInner", "bvNone"}, {"BevelOuter", "bvNone"}},
             {}},
            {"TOpenDialog", "OpenData", "", kNotSet, kNotSet, kNotSet, kNotSet, nullptr, kNotSet,
             {{"Options", "ofHideReadOnly,ofNoChangeDir,ofFileMustExist,ofEnableSizing"}}, {}},
        }};
    return definition;
}

std::optional<int> DetectProcessors(const std::string& key)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    TRegKeyInfo info;
    // GetKeyInfo runs only if the key opened, and the key is closed either way before the result
    // is used. Either failure gives nullopt; otherwise four subkeys give 4.
    const bool read = registry.OpenKeyReadOnly(key) && registry.GetKeyInfo(info);
    registry.CloseKey();
    if (!read) return std::nullopt;
    return info.NumSubKeys;
}

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    // Runs before the lines below, which use components that the definition describes.
    LoadDefinition(Form1Definition());
    // The program's directory with its trailing '/', or empty when the program path cannot be
    // read.
    outdir->SetText(ExtractFilePath(RunningProgramPath()));
    // When detection fails, nb_procs keeps its definition text; Lprocs2, which has no text in the
    // definition, shows which case happened.
    if (const std::optional<int> processors = DetectProcessors(kProcessorKey)) {
        nb_procs->SetText(std::to_string(*processors));
        Lprocs2->SetCaption("detected");
    } else {
        Lprocs2->SetCaption("detection failed");
    }
}

// This constructor loads no definition and sets no defaults.
TForm1::TForm1(TComponent* Owner, int Dummy) : TForm(Owner, Dummy) {}

bool TForm1::AssignField(const std::string& name, TComponent* component)
{
    return AssignPublishedField(*this, Fields(), name, component);
}

TEventHandler TForm1::FindMethod(const std::string& name)
{
    return BindPublishedMethod(*this, Methods(), name);
}

EngineSettings TForm1::Settings() const
{
    // Texts are copied as typed, unchecked; only the two check boxes become bools.
    EngineSettings settings;
    settings.stats_fis = stats_fis->Text();
    settings.stats_fst = stats_fst->Text();
    settings.nr_out = nr_out->Text();
    settings.acc_rate = acc_rate->Text();
    settings.nb_procs = nb_procs->Text();
    settings.hpdi = hpdi->Text();
    settings.bh = bh->Text();
    settings.bf = bf->Text();
    settings.keep_abc = keep_abc->Checked();
    settings.convert = convert->Checked();
    settings.outdir = outdir->Text();
    settings.genotypes = genotypes->Text();
    settings.out_file = out_file->Text();
    settings.stats = stats->Text();
    return settings;
}

void TForm1::startClick(TObject*)
{
    // Start is disabled only while the parameters are built and the process started. It is
    // re-enabled before the throw, since ShellExecuteWithReason returns without waiting for the
    // program.
    start->SetEnabled(false);
    const std::string parameters = BuildEngineParameters(Settings());
    std::string reason;
    const HINSTANCE result =
        ShellExecuteWithReason(nullptr, "open", "zorvirun.exe", parameters.c_str(), "", SW_SHOWDEFAULT, reason);
    start->SetEnabled(true);
    // A failed start is told in the application's error box, which the
    // window outlives.
    if (result <= 32) throw Exception("Could not start zorvirun: " + reason);
}

void TForm1::StopClick(TObject*)
{
    // Any result other than mrNo re-enables Start, and nothing more is done; no process is stopped
    // here.
    if (MessageDlg("Are you sure you want to stop the job ?", mtCustom, {mbYes, mbNo}, 0) != mrNo)
        start->SetEnabled(true);
}

void TForm1::FormCloseQuery(TObject*, bool&)
{
    // Closing is never refused: the bool parameter is left as passed.
    start->SetEnabled(true);
}

void TForm1::BrowseoutdirClick(TObject*)
{
    std::string directory;
    if (SelectDirectory("Select output directory:", "\\", directory, {sdNewUI}, nullptr))
        outdir->SetText(directory + "/");
}

void TForm1::BrowsegenotypesClick(TObject*)
{
    // Only a confirmed choice changes the input file box; cancelling leaves it as it was.
    if (OpenData->Execute()) genotypes->SetText(OpenData->FileName());
}

// Each key is judged alone, so FloatEdit accepts several '.' in one box, and mean_alphaKeyPress
// accepts '-' anywhere.
void TForm1::FloatEdit(TObject*, char& Key) { FilterKey(Key, "."); }
void TForm1::IntEdit(TObject*, char& Key) { FilterKey(Key, ""); }
void TForm1::mean_alphaKeyPress(TObject*, char& Key) { FilterKey(Key, ".-"); }

void TForm1::FormCreate(TObject*)
{
    // A relative name, resolved against the current directory when the file is opened, not against
    // the program's own directory.
    help_rich->LoadFromFile("help.rtf");
}
