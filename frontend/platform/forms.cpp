#include "forms.h"

#include "dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <map>

namespace {

using Factory = std::function<std::unique_ptr<TComponent>(TForm*, TWinControl*)>;

template <class Control>
Factory ControlFactory()
{
    return [](TForm* owner, TWinControl* parent) { return std::make_unique<Control>(owner, parent); };
}

const std::map<std::string, Factory>& Factories()
{
    static const std::map<std::string, Factory> factories = {
        {"TLabel", ControlFactory<TLabel>()},
        {"TEdit", ControlFactory<TEdit>()},
        {"TButton", ControlFactory<TButton>()},
        {"TCheckBox", ControlFactory<TCheckBox>()},
        {"TGroupBox", ControlFactory<TGroupBox>()},
        {"TPageControl", ControlFactory<TPageControl>()},
        {"TRichEdit", ControlFactory<TRichEdit>()},
        {"TTabSheet",
         [](TForm* owner, TWinControl* parent) -> std::unique_ptr<TComponent> {
             auto* pages = dynamic_cast<TPageControl*>(parent);
             if (pages == nullptr) throw Exception("A tab sheet needs a page control as its parent");
             return std::make_unique<TTabSheet>(owner, pages);
         }},
        {"TOpenDialog",
         [](TForm* owner, TWinControl*) -> std::unique_ptr<TComponent> {
             return std::make_unique<TOpenDialog>(owner);
         }},
    };
    return factories;
}

// The layer draws every font name with one narrow sans-serif face, whose
// widths come near those of the classic dialog font the form definitions
// are laid out for; fontconfig falls back to the plain sans-serif face
// where it is missing. A negative height is in pixels, a positive one in
// points at 96 pixels per inch.
Fl_Font FormFace()
{
    static const Fl_Font face = [] {
        Fl::set_font(FL_FREE_FONT, " DejaVu Sans Condensed");
        return FL_FREE_FONT;
    }();
    return face;
}

int FontSize(int height) { return height < 0 ? -height : (height * 96 + 36) / 72; }

Fl_Color ColourOf(const std::string& name)
{
    if (name == "clBtnFace") return FL_BACKGROUND_COLOR;
    if (name == "clWindow") return FL_WHITE;
    throw Exception("Unknown colour \"" + name + "\"");
}

}  // namespace

// ---- TForm

TForm::TForm(TComponent* Owner) : TWinControl(Owner)
{
    Fl_Group::current(nullptr);
    window_ = std::make_unique<Fl_Window>(0, 0, 100, 100);
    window_->end();
    Fl_Group::current(nullptr);
    window_->resizable(nullptr);
    window_->callback([](Fl_Widget*, void* form) { static_cast<TForm*>(form)->CloseRequested(); }, this);
    Attach(nullptr, window_.get());
    window_->user_data(this);
}

TForm::TForm(TComponent* Owner, int) : TForm(Owner) {}

TForm::~TForm()
{
    // The widgets go first: some of them use objects that their
    // components own (the rich-text box its text buffer).
    window_.reset();
    components_.clear();
}

Fl_Group* TForm::Group() const { return window_.get(); }

std::string TForm::Caption() const { return window_->label() ? window_->label() : ""; }
void TForm::SetText(const std::string& caption) { window_->copy_label(caption.c_str()); }

void TForm::Show()
{
    fl_open_display();
    for (const auto& component : components_)
        if (auto* label = dynamic_cast<TLabel*>(component.get())) label->AutoSize();
    window_->show();
}

bool TForm::Showing() const { return window_->shown() && window_->visible(); }

void TForm::Close()
{
    bool canClose = true;
    if (OnCloseQuery) RunHandler([&] { OnCloseQuery(this, canClose); });
    if (canClose) window_->hide();
}

void TForm::CloseRequested()
{
    // A form closes from its close box, not from the Escape key.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    Close();
}

void TForm::AfterConstruction()
{
    if (OnCreate) RunHandler([this] { OnCreate(this); });
}

bool TForm::AssignField(const std::string&, TComponent*) { return false; }
TEventHandler TForm::FindMethod(const std::string&) { return TEventHandler(); }

TWinControl* TForm::FindParent(const std::string& name) const
{
    if (name.empty()) return const_cast<TForm*>(this);
    for (const auto& component : components_)
        if (component->Name() == name)
            if (auto* parent = dynamic_cast<TWinControl*>(component.get())) return parent;
    throw Exception("Unknown parent \"" + name + "\"");
}

TComponent* TForm::CreateComponent(const TControlDefinition& row)
{
    const auto factory = Factories().find(row.className);
    if (factory == Factories().end()) throw Exception("Unknown class \"" + std::string(row.className) + "\"");
    components_.push_back(factory->second(this, FindParent(row.parent)));
    TComponent* component = components_.back().get();
    component->SetName(row.name);
    return component;
}

void TForm::LoadControl(const TControlDefinition& row, int fontFace, int fontSize)
{
    TComponent* component = CreateComponent(row);
    if (auto* control = dynamic_cast<TControl*>(component)) {
        control->SetFont(fontFace, fontSize);
        if (row.left != kNotSet) {
            const Fl_Widget* widget = control->Widget();
            control->SetBounds(row.left, row.top, row.width == kNotSet ? widget->w() : row.width,
                               row.height == kNotSet ? widget->h() : row.height);
        }
        if (row.text != nullptr) control->SetText(row.text);
        control->SetTabOrder(row.tabOrder);
    }
    for (const TEventBinding& binding : row.events) {
        const TEventHandler handler = FindMethod(binding.handler);
        if (std::holds_alternative<std::monostate>(handler))
            throw Exception("No method \"" + std::string(binding.handler) + "\"");
        component->SetEvent(binding.event, handler);
    }
    if (!AssignField(row.name, component))
        throw Exception("No field \"" + std::string(row.name) + "\" of class " + row.className);
}

void TForm::LoadDefinition(const TFormDefinition& definition)
{
    SetText(definition.caption);
    window_->resize(definition.left, definition.top, definition.clientWidth, definition.clientHeight);
    window_->resizable(std::string(definition.borderStyle) == "bsSingle" ? nullptr : window_.get());
    window_->color(ColourOf(definition.color));
    if (definition.oldCreateOrder) throw Exception("Forms raise OnCreate after their constructor only");
    const std::size_t first = components_.size();
    const int fontFace = FormFace();
    const int fontSize = FontSize(definition.fontHeight);
    for (const TControlDefinition& row : definition.controls) LoadControl(row, fontFace, fontSize);
    // Properties may name other controls (a page control its active page),
    // so they are set once every control exists.
    for (const TControlDefinition& row : definition.controls)
        for (const TPropertyValue& value : row.properties)
            components_[first + (&row - definition.controls.data())]->SetProperty(value.property, value.value);
    ApplyTabOrder();
    for (const auto& component : components_)
        if (auto* container = dynamic_cast<TWinControl*>(component.get())) container->ApplyTabOrder();
    for (const TEventBinding& binding : definition.events) {
        const TEventHandler handler = FindMethod(binding.handler);
        const std::string event = binding.event;
        if (event == "OnCreate" && std::holds_alternative<TNotifyEvent>(handler))
            OnCreate = std::get<TNotifyEvent>(handler);
        else if (event == "OnCloseQuery" && std::holds_alternative<TCloseQueryEvent>(handler))
            OnCloseQuery = std::get<TCloseQueryEvent>(handler);
        else
            throw Exception("Cannot bind " + event + " to \"" + binding.handler + "\"");
    }
}

// ---- TApplication

void TApplication::Initialize()
{
    // Dialogs and message boxes use the forms' font size.
    FL_NORMAL_SIZE = 11;
}

void TApplication::SetTitle(const std::string& title)
{
    title_ = title;
    SetApplicationTitle(title);
}

void TApplication::Run()
{
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    while (mainForm_->Showing()) Fl::wait();
}

void TApplication::ShowException(const Exception& error) { ShowErrorBox(title_, error.Message()); }

std::string TApplication::ExeName() const { return RunningProgramPath(); }
