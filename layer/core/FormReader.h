// Building components from a form stream.
//
// The reader parses the whole stream first (FormStream.h), then creates the
// child objects by class name under `root`, sets their properties, checks
// that every object named like a published field has the field's class, and
// binds event properties to the root's published methods. On any fault it
// destroys every component it created and throws EFormResourceError naming
// the resource, the byte offset and the object path, e.g.
//   TFORM2 at byte 212: Form2.Memo1: unknown property 'Lenes.Strings'
#pragma once

#include "core/Component.h"
#include "core/Registry.h"

#include <cstdint>
#include <span>
#include <string_view>

// Reads `bytes` into `root`, whose registered class is `rootClass`. The
// stream's root object must name that class.
void ReadComponentFromStream(TComponent* root, const ClassInfo& rootClass, std::span<const std::uint8_t> bytes,
                             std::string_view resourceName);

// Finds the resource named after the upper-case class name ("TFORM2") and
// reads it. Throws EFormResourceError when there is no such resource.
void ReadComponentResource(TComponent* root, const ClassInfo& rootClass);
