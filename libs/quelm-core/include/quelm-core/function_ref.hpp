#pragma once
// FunctionRef: a non-owning, non-allocating reference to a callable.

#include <memory>
#include <type_traits>
#include <utility>

namespace quelm_core {

template <class Signature>
class FunctionRef;

// A non-owning reference to a callable: two pointers, no allocation, cheap
// to copy, safe to call on the audio thread. The referenced callable must
// outlive every copy. An empty reference converts to false; calling it is a
// contract violation.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    constexpr FunctionRef() noexcept = default;

    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F& callable)
    noexcept  // NOLINT(google-explicit-constructor)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<F*>(object))(std::forward<Args>(args)...);
          }) {}

    constexpr explicit operator bool() const noexcept { return call_ != nullptr; }

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

}  // namespace quelm_core
