#pragma once

namespace fluent {

// Severity of a teaching tip or an info bar.
enum class Severity { Success, Warning, Error };

} // namespace fluent
