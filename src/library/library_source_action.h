#pragma once

namespace mivolk {

// What one source of a library entry allows: a component in the global intake is moved into projects, a component in
// a project is copied into other projects.
enum class LibrarySourceAction { moveToProject, copyToProject };

} // namespace mivolk
