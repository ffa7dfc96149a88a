#pragma once
// Bindable features and the value holders that panel controls bind to.
//
// A feature (a value or an event that a document object offers) and a
// control (the part of a widget that shows or sets it) are bound when the
// control points to the feature and the feature lists the control. Either
// side may go first: a feature that is destroyed unbinds every control it
// lists, and a control that is destroyed detaches itself from its feature.
//
// The value holders here (variable_text, variable_float_normalised2) keep
// their value themselves; plugs of the "Control Plugs" module own one each.
//
// GUI thread. No locks.
#include <string>
#include <vector>

namespace kv {

class generic_control;

class generic_feature {
public:
    generic_feature() = default;
    // Takes each listed control off the list and unbinds it.
    virtual ~generic_feature();
    generic_feature(const generic_feature&) = delete;
    generic_feature& operator=(const generic_feature&) = delete;

    // Removes every entry of the control; its feature pointer is left as it
    // is (the control clears it itself when it asks).
    virtual void Detach(generic_control* control);

    // Appends the control to the list (the binder sets the control's
    // feature pointer; generic_control::Bind does both).
    void Attach(generic_control* control) { m_controls.push_back(control); }
    const std::vector<generic_control*>& GetControls() const { return m_controls; }

private:
    std::vector<generic_control*> m_controls;
};

class generic_variable : public generic_feature {
public:
    // Calls OnFeatureChanged of every listed control, in list order; each
    // setter calls it after the value changed, so the widgets redraw.
    void UpdateControls();
};

// A 0..1 value. The holder of the value is a subclass.
class variable_float_normalised : public generic_variable {
public:
    virtual void SetValue(float value) = 0;
    virtual float GetValue() = 0;
};

// A 0..1 value kept here.
class variable_float_normalised2 : public variable_float_normalised {
public:
    // Stores the value, then tells the bound controls.
    void SetValue(float value) override;
    float GetValue() override { return m_value; }

private:
    float m_value = 0.0f;
};

// A text kept here.
class variable_text : public generic_variable {
public:
    // Stores the text, then tells the bound controls.
    virtual void SetText(const std::string& text);
    virtual std::string GetText() { return m_text; }

private:
    std::string m_text;
};

class event_trigger_control;

// An action a control can fire (a button that reloads a module, for one).
class generic_event : public generic_feature {
public:
    // Runs the action; the base has none.
    virtual void Fire() {}
    // Only trigger controls can fire an event.
    virtual bool AcceptsControl(generic_control* control);
};

class generic_control {
public:
    generic_control() = default;
    // Detaches itself from its feature.
    virtual ~generic_control();
    generic_control(const generic_control&) = delete;
    generic_control& operator=(const generic_control&) = delete;

    // Whether the control can show and set the feature.
    virtual bool AcceptsFeature(generic_feature* feature) = 0;
    // The feature goes away: the control forgets it.
    virtual void Unbind() { m_feature = nullptr; }
    // The bound feature's value changed.
    virtual void OnFeatureChanged() {}

    // Binds the control to the feature (null: unbinds it): detached from
    // the feature it had, pointed at the new one, listed there. A feature
    // the control does not accept binds nothing: false.
    bool Bind(generic_feature* feature);
    generic_feature* GetFeature() const { return m_feature; }

protected:
    generic_feature* m_feature = nullptr;
};

// A control that fires the event it is bound to.
class event_trigger_control : public generic_control {
public:
    bool AcceptsFeature(generic_feature* feature) override;
    // Fires the bound event; nothing when unbound.
    void Trigger();
};

}  // namespace kv
