// Front-end packages described in JSON text: the package's name, resources,
// objects (fields, property block, responses, scripts with their tracks,
// keys and events) and target lists, read into the package writer's
// description. docs/content-format.md describes the form.
#pragma once

#include "fngwrite/fngwrite.h"

#include <string>

namespace content {

// Reads the package text of `file` (named in messages). False with `error`
// ("<file>:<line>: object '<o>', script '<s>', <what>") when the text is not
// JSON, holds a member the form does not know, a key outside its track, an
// event or target list aimed at no object, or two objects of one id.
bool PackageFromJson(const std::string& file, const std::string& text, fngwrite::PackageWriter* out,
                     std::string* error);

} // namespace content
