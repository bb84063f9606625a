// String lists: TStrings is the interface every list of lines offers (a
// memo's Lines, a plain TStringList); TStringList keeps its lines in memory.
#pragma once

#include "core/AnsiString.h"
#include "core/Component.h"

#include <initializer_list>
#include <vector>

// A TPersistent, so that a form resource can reach a list through an object
// property ("Lines.Strings") and fill it through the class table of TStrings.
class TStrings : public TPersistent {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual AnsiString Get(int index) const = 0;
    virtual void Put(int index, const AnsiString& text) = 0;
    virtual void Insert(int index, const AnsiString& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // Appends one line and returns its index. Lists backed by a widget merge
    // consecutive appends into one edit, so a long series stays linear.
    virtual int Add(const AnsiString& text);
    void AddStrings(const TStrings& other);
    // Several lines at once, in order.
    virtual void AddLines(const std::vector<AnsiString>& lines);

    AnsiString operator[](int index) const { return Get(index); }

    // All lines joined, each ended with "\n"; setting it splits at "\n"
    // (a "\r\n" counts as one line end).
    virtual AnsiString Text() const;
    virtual void SetText(const AnsiString& text);

    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

    bool Equals(const TStrings& other) const;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<AnsiString> lines) : lines_(lines) {}

    int Count() const override { return static_cast<int>(lines_.size()); }
    AnsiString Get(int index) const override;
    void Put(int index, const AnsiString& text) override;
    void Insert(int index, const AnsiString& text) override;
    void Delete(int index) override;
    void Clear() override { lines_.clear(); }
    int Add(const AnsiString& text) override;

private:
    void Check(int index, int limit) const;
    std::vector<AnsiString> lines_;
};
