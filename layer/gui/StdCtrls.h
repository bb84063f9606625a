// Standard controls: the multi-line edit and the push button.
//
// Sections: TMemo, TButton.
#pragma once

#include "core/Strings.h"
#include "gui/Controls.h"

#include <memory>

// ---- TMemo --------------------------------------------------------------------------------------
enum TScrollStyle : int { ssNone, ssHorizontal, ssVertical, ssBoth };
extern const IdentValue kScrollStyleNames[4];

class TMemoLines;

// A multi-line plain-text edit. Its lines are the document's blocks; a
// trailing empty block (what a final line break leaves) is not a line.
// Lines()->Add merges a run of appends into one document edit, shown at the
// latest when the event loop next runs.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;

    TStrings* Lines() const;

    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle bars);
    // The input method to use; kept for the form resource, with no effect
    // because the desktop chooses input methods.
    const AnsiString& ImeName() const { return imeName_; }
    void SetImeName(const AnsiString& name) { imeName_ = name; }

private:
    std::unique_ptr<TMemoLines> lines_;
    bool wordWrap_ = true;
    bool readOnly_ = false;
    TScrollStyle scrollBars_ = ssNone;
    AnsiString imeName_;
};

// ---- TButton ------------------------------------------------------------------------------------
// A push button. Default and Cancel are kept as properties; the button never
// takes Return by itself (no auto-default), and a Cancel button is clicked by
// Escape anywhere in its window.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    ~TButton() override;

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);

    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
    // Runs OnClick as a click by the user would. Failures propagate to the
    // caller; a click from the window system goes through the dispatch point.
    virtual void Click();

    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value);

private:
    AnsiString caption_;
    TNotifyEvent onClick_;
    bool default_ = false;
    bool cancel_ = false;
};
