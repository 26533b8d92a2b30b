#pragma once
// Result<T, E>: either a value or an error, for every framework operation whose
// failure is part of its contract. T and E must be distinct types.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace quelm_core {

template <class T, class E>
class Result {
    static_assert(!std::is_same_v<T, E>, "value and error types must differ");

public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design
    // Builds the error in place from its constructor's arguments.
    template <class... Args>
    static Result failure(Args&&... args) {
        return Result(std::in_place_index<1>, std::forward<Args>(args)...);
    }

    bool has_value() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    // Precondition: has_value() (value) or !has_value() (error).
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    template <std::size_t I, class... Args>
    explicit Result(std::in_place_index_t<I> index, Args&&... args)
        : v_(index, std::forward<Args>(args)...) {}

    std::variant<T, E> v_;
};

}  // namespace quelm_core
