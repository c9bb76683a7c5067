#include "forms.h"

#include "dialogs.h"
#include "toolkit.h"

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

// The window of a form, known to the event dispatch by its class.
class FormWindow : public Fl_Window {
public:
    explicit FormWindow(TForm* owner) : Fl_Window(0, 0, 100, 100), form(owner) {}
    TForm* form;
};

// The form whose window takes a key press of the keys that the form
// handles itself (no Ctrl, Alt or Meta held, no window grabbing the
// events), or none.
TForm* KeyboardForm(int event, Fl_Window* window)
{
    const int modifiers = FL_CTRL | FL_ALT | FL_META;
    if (event != FL_KEYBOARD || (Fl::event_state() & modifiers) != 0 || window == nullptr || Fl::grab() != nullptr)
        return nullptr;
    auto* formWindow = dynamic_cast<FormWindow*>(window);
    return formWindow != nullptr ? formWindow->form : nullptr;
}

// Tab and Shift+Tab move the focus through a form's controls in their tab
// order, wrapping at both ends; Enter acts on the focused control alone
// and never moves the focus. FLTK would pass these keys to the focused
// widget and its groups first, which move the focus among their own
// children (Enter that no widget takes moves it on), so they are taken
// before they are delivered.
int DispatchEvent(int event, Fl_Window* window)
{
    if (TForm* form = KeyboardForm(event, window)) {
        const int key = Fl::event_key();
        if (key == FL_Tab) {
            form->SelectNext((Fl::event_state() & FL_SHIFT) == 0);
            return 1;
        }
        if (key == FL_Enter || key == FL_KP_Enter) {
            form->PressEnter();
            return 1;
        }
    }
    return Fl::handle_(event, window);
}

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
    PrepareToolkit();
    static const bool dispatching = (Fl::event_dispatch(DispatchEvent), true);
    static_cast<void>(dispatching);
    Fl_Group::current(nullptr);
    window_ = std::make_unique<FormWindow>(this);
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

void TForm::Close()
{
    bool canClose = true;
    if (OnCloseQuery) RunHandler([&] { OnCloseQuery(this, canClose); });
    if (!canClose) return;
    closed_ = true;
    window_->hide();
}

namespace {

// Appends the controls under `group` that take the focus, in tab order:
// a group box stands for its controls, a page control for itself and the
// controls of its page on show.
void CollectTabStops(const Fl_Group* group, std::vector<Fl_Widget*>& stops)
{
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* widget = group->child(i);
        auto* control = static_cast<TControl*>(widget->user_data());
        if (control == nullptr || control->TabOrder() < 0 || !widget->visible() || !widget->active()) continue;
        if (auto* pages = dynamic_cast<TPageControl*>(control)) {
            stops.push_back(widget);
            if (pages->ActivePage() != nullptr) CollectTabStops(pages->ActivePage()->Group(), stops);
        } else if (auto* box = dynamic_cast<TGroupBox*>(control)) {
            CollectTabStops(box->Group(), stops);
        } else {
            stops.push_back(widget);
        }
    }
}

// Gives the widget the focus if it takes it. Unlike FLTK's take_focus, a
// page control keeps the focus itself rather than leaving it on one of its
// controls.
bool TakeFocus(Fl_Widget* widget)
{
    if (!widget->takesevents() || !widget->visible_focus() || !widget->handle(FL_FOCUS)) return false;
    Fl::focus(widget);
    return true;
}

}  // namespace

std::vector<Fl_Widget*> TForm::TabStops() const
{
    std::vector<Fl_Widget*> stops;
    CollectTabStops(window_.get(), stops);
    return stops;
}

void TForm::SelectNext(bool forward)
{
    const std::vector<Fl_Widget*> stops = TabStops();
    if (stops.empty()) return;
    const int count = static_cast<int>(stops.size());
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (stops[i] == Fl::focus() || (Fl::focus() != nullptr && Fl::focus()->inside(stops[i]))) current = i;
    int next = forward ? current + 1 : current - 1;
    if (current < 0) next = forward ? 0 : count - 1;
    next = (next + count) % count;
    for (int tried = 0; tried < count && !TakeFocus(stops[next]); ++tried)
        next = (next + (forward ? 1 : count - 1)) % count;
}

void TForm::PressEnter()
{
    for (const auto& component : components_) {
        auto* control = dynamic_cast<TControl*>(component.get());
        if (control == nullptr || control->Widget() != Fl::focus()) continue;
        if (auto* button = dynamic_cast<TButton*>(control)) {
            if (button->Enabled()) button->Click();
        } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
            edit->OfferKey('\r');   // a one-line edit types no line end, whatever its handler keeps
        }
        return;
    }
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
    const int fontFace = FormFontFace(false, false);
    const int fontSize = FormFontSize(definition.fontHeight);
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
    PrepareToolkit();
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
    // The loop runs until the form is closed, whether or not it is on show:
    // a minimised window, or one on another workspace, is unmapped.
    mainForm_->Show();
    while (!mainForm_->Closed()) Fl::wait();
}

void TApplication::ShowException(const Exception& error) { ShowErrorBox(title_, error.Message()); }

std::string TApplication::ExeName() const { return RunningProgramPath(); }
