// The peltrak command: hands the command line to the run and returns its status.
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::unique_ptr<peltrak::Platform> platform = peltrak::make_native_platform();
  return static_cast<int>(peltrak::run(peltrak::command_line_arguments(argc, argv), *platform));
}
