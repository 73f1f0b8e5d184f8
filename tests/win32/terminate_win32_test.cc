// A fault that reaches std::terminate: qitong-wol's own handler must say
// the exception's what() (the library's, which it replaces, would name the
// type instead). CTest matches the line; the exit status is abort's.
#include <stdexcept>

namespace {
void Fault() noexcept { throw std::runtime_error("a fault's own words"); }
}  // namespace

int main() {
  Fault();
  return 0;
}
