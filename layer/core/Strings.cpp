// String lists: the shared TStrings operations and the in-memory TStringList.
#include "core/Strings.h"

#include "core/Exceptions.h"
#include "core/Registry.h"

#include <string>

// Count() is read before the insert because inserting at that index appends, and it is then the
// new line's index.
int TStrings::Add(const AnsiString& text)
{
    int index = Count();
    Insert(index, text);
    return index;
}

void TStrings::AddStrings(const TStrings& other)
{
    // The count is taken first so that adding a list to itself ends.
    int count = other.Count();
    BeginUpdate();
    for (int i = 0; i < count; ++i)
        Add(other.Get(i));
    EndUpdate();
}

void TStrings::AddLines(const std::vector<AnsiString>& lines)
{
    BeginUpdate();
    for (const AnsiString& line : lines)
        Add(line);
    EndUpdate();
}

// An empty list gives an empty string while a list of one empty line gives "\n", so SetText can
// tell the two apart.
AnsiString TStrings::Text() const
{
    std::string text;
    for (int i = 0, count = Count(); i < count; ++i) {
        text += Get(i).str();
        text += '\n';
    }
    return AnsiString(std::move(text));
}

// Splits into a separate vector before the list is touched. "a\r\nb" gives end 2 and stop 1, so
// "a", then start 3 and "b". A final "\n" adds no empty line after it, which makes this the
// inverse of Text() for lines without line breaks.
void TStrings::SetText(const AnsiString& text)
{
    std::vector<AnsiString> lines;
    const std::string& s = text.str();
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        if (end == std::string::npos)
            end = s.size();
        // The end > start test keeps s[end - 1] inside the string when the text begins with "\n".
        std::size_t stop = (end > start && s[end - 1] == '\r') ? end - 1 : end;
        lines.emplace_back(s.substr(start, stop - start));
        start = end + 1;
    }
    // AddLines opens its own update inside this one, so an override of BeginUpdate and EndUpdate
    // must cope with nested pairs.
    BeginUpdate();
    Clear();
    AddLines(lines);
    EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0, count = Count(); i < count; ++i) {
        if (Get(i) != other.Get(i))
            return false;
    }
    return true;
}

// The limit is inclusive: Count() - 1 for access to an existing line, Count() for Insert, which
// may also append. On an empty list the first limit is -1 and rejects any index.
void TStringList::Check(int index, int limit) const
{
    if (index < 0 || index > limit)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

AnsiString TStringList::Get(int index) const
{
    Check(index, Count() - 1);
    return lines_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const AnsiString& text)
{
    Check(index, Count() - 1);
    lines_[static_cast<std::size_t>(index)] = text;
}

void TStringList::Insert(int index, const AnsiString& text)
{
    Check(index, Count());
    lines_.insert(lines_.begin() + index, text);
}

void TStringList::Delete(int index)
{
    Check(index, Count() - 1);
    lines_.erase(lines_.begin() + index);
}

int TStringList::Add(const AnsiString& text)
{
    lines_.push_back(text);
    return Count() - 1;
}

// "Lines.Strings = ( 'a' 'b' )" replaces the whole list; every TStrings
// subclass inherits the property through this table.
static const bool registeredStrings =
    RegisterClass<TStrings, TPersistent>("TStrings").Custom("Strings", [](TStrings* list, const FormValue& value) {
        // Converted before Clear, so an exception from the conversion would leave the old lines in
        // place.
        std::vector<AnsiString> lines = ValueToStringList(value);
        list->BeginUpdate();
        list->Clear();
        list->AddLines(lines);
        list->EndUpdate();
    });
// Static initialisers within one source file run top to bottom, so TStrings is registered before
// the class that names it as parent.
static const bool registeredStringList = RegisterClass<TStringList, TStrings>("TStringList");
