// The layer's exceptions: only EFormResourceError builds its own message.
#include "core/Exceptions.h"

#include <string>

namespace {

AnsiString FormResourceMessage(const AnsiString& resourceName, std::size_t offset, const AnsiString& objectPath,
                               const AnsiString& reason)
{
    // An empty path is left out with its colon, so a fault before the root
    // object's name reads "TFORM2 at byte 0: <reason>".
    std::string message = resourceName.str() + " at byte " + std::to_string(offset) + ": ";
    if (!objectPath.IsEmpty())
        message += objectPath.str() + ": ";
    return AnsiString(message + reason.str());
}

}  // namespace

EFormResourceError::EFormResourceError(AnsiString resourceName, std::size_t offset, AnsiString objectPath,
                                       AnsiString reason)
    : Exception(FormResourceMessage(resourceName, offset, objectPath, reason)),
      ResourceName(std::move(resourceName)), Offset(offset), ObjectPath(std::move(objectPath)),
      Reason(std::move(reason))
{
}
