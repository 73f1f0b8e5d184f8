// A base for a class that owns what a copy would share (a handle, a
// thread pool, a window): its destructor would release it twice. Derive
// privately; moving stays as the class itself declares it.
#ifndef QITONG_WAKE_NON_COPYABLE_H_
#define QITONG_WAKE_NON_COPYABLE_H_

namespace qitong {

class NonCopyable {
 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;

 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;
};

}  // namespace qitong

#endif  // QITONG_WAKE_NON_COPYABLE_H_
