// Small test-only classes for the registry and form reader tests: a widget
// with one property of each kind, a font-like sub-object, a derived button,
// and a form whose published fields bind after the reader has run.
#pragma once

#include "core/Component.h"
#include "core/FormReader.h"
#include "core/Registry.h"
#include "core/Strings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Every Loaded() call appends "<name> " here, so a test sees their order.
extern std::string gLoadedLog;

struct TTestFont : public TPersistent {
    AnsiString name;
    int size = 0;
    std::uint32_t style = 0;
    int color = 0;

    void SetName(const AnsiString& v) { name = v; }
    void SetSize(int v) { size = v; }
    void SetStyle(std::uint32_t v) { style = v; }
    void SetColor(int v) { color = v; }
};

enum class TTestAlign { None, Top, Client };

class TTestWidget : public TComponent {
public:
    explicit TTestWidget(TComponent* owner) : TComponent(owner) { ++live; }
    ~TTestWidget() override { --live; }

    // Instances alive now: a failed read must bring it back to where it was.
    static inline int live = 0;

    AnsiString caption;
    int count = 0;
    bool enabled = true;
    TTestAlign align = TTestAlign::None;
    std::uint32_t anchors = 0;
    int color = 0;
    std::vector<int> bounds;
    TNotifyEvent onClick;
    TComponent* parent = nullptr;

    TTestFont* Font() const { return font_.get(); }
    TStringList* Lines() const { return lines_.get(); }

    void SetCaption(const AnsiString& v) { caption = v; }
    void SetCount(int v) { count = v; }
    void SetEnabled(bool v) { enabled = v; }
    void SetAlign(TTestAlign v) { align = v; }
    void SetAnchors(std::uint32_t v) { anchors = v; }
    void SetColor(int v) { color = v; }
    void SetOnClick(TNotifyEvent v) { onClick = std::move(v); }

    void SetParentComponent(TComponent* p) override { parent = p; }
    void Loaded() override { gLoadedLog += Name().str() + " "; }

private:
    std::unique_ptr<TTestFont> font_ = std::make_unique<TTestFont>();
    std::unique_ptr<TStringList> lines_ = std::make_unique<TStringList>();
};

class TTestButton : public TTestWidget {
public:
    using TTestWidget::TTestWidget;
};

// The base of the test form: it reads the resource in its constructor, as a
// real form does, so the derived class's members do not exist yet while the
// reader runs. Root properties therefore belong to this class.
class TTestFormBase : public TComponent {
public:
    explicit TTestFormBase(TComponent* owner) : TComponent(owner) {}
    // Reads `bytes`, or the resource named after the class when there are none.
    TTestFormBase(TComponent* owner, const ClassInfo& formClass, const std::vector<std::uint8_t>* bytes)
        : TComponent(owner)
    {
        if (bytes)
            ReadComponentFromStream(this, formClass, *bytes, "TTESTFORM");
        else
            ReadComponentResource(this, formClass);
    }

    AnsiString caption;
    TNotifyEvent onCreate;

    void SetCaption(const AnsiString& v) { caption = v; }
    void SetOnCreate(TNotifyEvent v) { onCreate = std::move(v); }
    void Loaded() override { gLoadedLog += Name().str() + " "; }
};

class TTestForm : public TTestFormBase {
public:
    explicit TTestForm(TComponent* owner) : TTestFormBase(owner, *registry::ClassOf<TTestForm>(), nullptr) {}
    TTestForm(TComponent* owner, const std::vector<std::uint8_t>& bytes)
        : TTestFormBase(owner, *registry::ClassOf<TTestForm>(), &bytes)
    {
    }

    Published<TTestWidget> Memo1{this, "Memo1"};
    Published<TTestButton> Button1{this, "Button1"};
    int clicks = 0;
    TObject* lastSender = nullptr;
    bool created = false;

    void Button1Click(TObject* sender)
    {
        ++clicks;
        lastSender = sender;
    }
    void FormCreate(TObject*) { created = true; }
};
