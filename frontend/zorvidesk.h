// The main window of the desktop program: the engine's settings with their
// defaults, the help page, and the Start button that launches the engine.
#pragma once

#include "engine_command.h"
#include "platform/forms.h"

#include <optional>
#include <string>

class TForm1 : public TForm {
public:
    // Controls, bound by name from the form definition.
    TOpenDialog* OpenData = nullptr;
    TPageControl* pages = nullptr;
    TTabSheet* Main = nullptr;
    TLabel* Loutdir = nullptr;
    TLabel* Lout_file = nullptr;
    TLabel* Lgenotypes = nullptr;
    TLabel* Lbh = nullptr;
    TLabel* Lbf = nullptr;
    TLabel* Lprocs = nullptr;
    TLabel* Lhpdi = nullptr;
    TLabel* Lstats = nullptr;
    TButton* start = nullptr;
    TEdit* outdir = nullptr;
    TEdit* out_file = nullptr;
    TEdit* genotypes = nullptr;
    TButton* Browseoutdir = nullptr;
    TButton* Browsegenotypes = nullptr;
    TGroupBox* paramABC = nullptr;
    TLabel* Lsize = nullptr;
    TLabel* Lacc_rate = nullptr;
    TLabel* Lstatsfis = nullptr;
    TLabel* Lstatsfst = nullptr;
    TEdit* nr_out = nullptr;
    TEdit* acc_rate = nullptr;
    TEdit* stats_fis = nullptr;
    TEdit* stats_fst = nullptr;
    TEdit* bh = nullptr;
    TEdit* bf = nullptr;
    TCheckBox* convert = nullptr;
    TCheckBox* keep_abc = nullptr;
    TEdit* nb_procs = nullptr;
    TEdit* hpdi = nullptr;
    TEdit* stats = nullptr;
    TTabSheet* Help = nullptr;
    TRichEdit* help_rich = nullptr;
    TLabel* Lprocs2 = nullptr;

    // Event handlers, bound by name from the form definition.
    void startClick(TObject* Sender);
    void StopClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void BrowseoutdirClick(TObject* Sender);
    void BrowsegenotypesClick(TObject* Sender);
    void FloatEdit(TObject* Sender, char& Key);
    void IntEdit(TObject* Sender, char& Key);
    void mean_alphaKeyPress(TObject* Sender, char& Key);
    void FormCreate(TObject* Sender);

    explicit TForm1(TComponent* Owner);
    // Builds the form without reading its definition.
    TForm1(TComponent* Owner, int Dummy);

    // The fourteen values that the engine command line is built from.
    EngineSettings Settings() const;

protected:
    bool AssignField(const std::string& name, TComponent* component) override;
    TEventHandler FindMethod(const std::string& name) override;
};

extern TForm1* Form1;

// The form definition: window, controls, their texts and event bindings.
const TFormDefinition& Form1Definition();

// The registry key that lists one subkey per processor.
extern const char* const kProcessorKey;

// The number of processors that the registry reports under `key`, or
// nothing when the key cannot be opened or read.
std::optional<int> DetectProcessors(const std::string& key);
