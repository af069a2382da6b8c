// The one owner of a handle of any kind: it gives the handle back when it goes, exactly
// once, and can be moved but not copied. Each kind of handle names its owner as
// UniqueHandle<Traits>, where Traits says what the handle is, which value is "none" and
// how the handle is given back:
//
//   struct Traits {
//     using Handle = ...;
//     static constexpr Handle Invalid();
//     static R Close(Handle handle);  // R is what Reset() returns (a status, or void)
//   };
//
// Reset() gives the handle back now and returns what Close returned, for a caller that
// looks at it; Detach() gives up ownership without giving anything back.
#pragma once

#include <utility>

namespace platform {

template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;
  using CloseResult = decltype(Traits::Close(std::declval<Handle>()));

  constexpr UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Detach();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  Handle Get() const { return handle_; }
  explicit operator bool() const { return !(handle_ == Traits::Invalid()); }

  CloseResult Reset() {
    const Handle handle = Detach();
    if (handle == Traits::Invalid()) return CloseResult();
    return Traits::Close(handle);
  }
  Handle Detach() { return std::exchange(handle_, Traits::Invalid()); }

 private:
  Handle handle_ = Traits::Invalid();
};

}  // namespace platform
