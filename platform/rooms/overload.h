#pragma once
// A visitor made of lambdas, for std::visit over the message variants.
namespace tablaro::rooms {

template <class... Ts>
struct Overload : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overload(Ts...) -> Overload<Ts...>;  // clang 14 does not deduce aggregates by itself

}  // namespace tablaro::rooms
