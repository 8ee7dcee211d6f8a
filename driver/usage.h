// The banner, the usage screen, the options Peltrak adds to it (shown after --help and
// -h), and the version.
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

/// Prints, after the usage screen, the options Peltrak adds to those the screen names:
/// -i, -n and --dry-run, -V and --version, -h and --help, and "-" for standard input.
void print_added_options(Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_USAGE_H_
