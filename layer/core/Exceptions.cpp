// The layer's exceptions: only EFormResourceError builds its own message.
#include "core/Exceptions.h"

#include "core/Utf.h"

#include <algorithm>
#include <string>

namespace {

// A path deeper or longer than this keeps its root's name and as many of the
// innermost names as fit, so a message stays one readable line.
constexpr std::size_t kMaxPathInMessage = 256;

std::string CappedPath(const std::string& path)
{
    if (path.size() <= kMaxPathInMessage)
        return path;
    const std::string head = path.substr(0, std::min<std::size_t>(path.find('.'), kMaxPathInMessage / 3));
    std::string tail = path.substr(path.size() - (kMaxPathInMessage - head.size()));
    const std::size_t dot = tail.find('.');
    if (dot != std::string::npos && dot + 1 < tail.size())
        tail.erase(0, dot + 1);
    return head + " ... " + tail;
}

AnsiString FormResourceMessage(const AnsiString& resourceName, std::size_t offset, const AnsiString& objectPath,
                               const AnsiString& reason)
{
    // An empty path is left out with its colon, so a fault before the root
    // object's name reads "TFORM2 at byte 0: <reason>".
    // Names come from the stream as they stand: control characters and bytes
    // that are not UTF-8 are written as #n codes, so the message stays one
    // line and keeps its reason.
    std::string message = utf::EscapeForMessage(resourceName.str()) + " at byte " + std::to_string(offset) + ": ";
    if (!objectPath.IsEmpty())
        message += utf::EscapeForMessage(CappedPath(objectPath.str())) + ": ";
    return AnsiString(message + utf::EscapeForMessage(reason.str()));
}

}  // namespace

EFormResourceError::EFormResourceError(AnsiString resourceName, std::size_t offset, AnsiString objectPath,
                                       AnsiString reason)
    : Exception(FormResourceMessage(resourceName, offset, objectPath, reason)),
      ResourceName(std::move(resourceName)), Offset(offset), ObjectPath(std::move(objectPath)),
      Reason(std::move(reason))
{
}
