// The banner and the usage screen.
#ifndef PELTRAK_DRIVER_USAGE_H_
#define PELTRAK_DRIVER_USAGE_H_

#include "text/console.h"

namespace peltrak {

/// Prints the one-line banner.
void print_banner(Console& console);

/// Prints the version and the licence, as --version asks.
void print_version(Console& console);

/// Prints the usage screen; its two Japanese texts in the console's encoding.
void print_usage(Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_USAGE_H_
