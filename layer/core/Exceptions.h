// The Exception family. Every failure the layer raises derives from
// Exception; only the program's start-up guard and the application object's
// dispatch point catch them.
#pragma once

#include "core/AnsiString.h"

#include <cstddef>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
};

// Silent failure: the application object's loop drops it without a box.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// A form resource that cannot be read: wrong signature, truncation, unknown
// class or property, a value of the wrong kind, a missing method, ...
// The message reads "<resource> at byte <offset>: <object path>: <reason>".
class EFormResourceError : public Exception {
public:
    EFormResourceError(AnsiString resourceName, std::size_t offset, AnsiString objectPath, AnsiString reason);

    AnsiString ResourceName;
    std::size_t Offset;
    AnsiString ObjectPath;
    AnsiString Reason;
};

// Misuse of a component: a duplicate name, a published field with no
// component behind it, a class that is not registered.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

// Index out of range in a string list or a tree's node collection.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// An operation a control cannot perform in its current state.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};
