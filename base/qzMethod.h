#pragma once

// A comparable method delegate: an object and one of its methods, like a method pointer of the
// class library. Two delegates of the same method of the same object compare equal, so handler
// lists can refuse duplicates and remove a handler by value. Any other callable can be wrapped as
// well; it gets an identity of its own that its copies share.

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace qz {

namespace methoddetail {

template <typename PMF> struct MemberTraits;

#define QZ_METHOD_TRAITS(CV, NOEXCEPT)                                                                                 \
    template <typename R, typename C, typename... A> struct MemberTraits<R (C::*)(A...) CV NOEXCEPT> {                 \
        using Class = C;                                                                                               \
        using Object = CV C;                                                                                           \
        using Signature = R(A...);                                                                                     \
    };
QZ_METHOD_TRAITS(, )
QZ_METHOD_TRAITS(const, )
QZ_METHOD_TRAITS(, noexcept)
QZ_METHOD_TRAITS(const, noexcept)
#undef QZ_METHOD_TRAITS

struct Probe {
    void f();
};

} // namespace methoddetail

template <typename Sig> class Method;

template <typename R, typename... Args> class Method<R(Args...)> {
public:
    Method() = default;

    // Wraps a callable (lambda, function pointer, std::function) as with fromCallable.
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, Method> && std::is_invocable_r_v<R, F&, Args...>)
        Method(F f) // NOLINT(google-explicit-constructor): handlers are assigned like std::function
        : Method(fromCallable(std::move(f)))
    {
    }

    // Binds `Member` (a pointer to a member function, const or not) to `object` (not owned).
    template <auto Member, typename C> static Method bind(C* object) { return of(object, Member); }

    // The same with the member function given at run time: of(this, &Form::onChange).
    template <typename C, typename PMF>
    requires std::is_member_function_pointer_v<PMF>
    static Method of(C* object, PMF member)
    {
        using T = methoddetail::MemberTraits<PMF>;
        static_assert(sizeof(PMF) <= sizeof(m_member), "member function pointer too large");
        // Stored as the class that declares the method, so a delegate made through a derived
        // pointer equals one made through the base pointer.
        typename T::Object* target = object;
        Method m;
        m.m_object = static_cast<const void*>(target);
        std::memcpy(m.m_member, &member, sizeof member);
        m.m_thunk = &memberThunk<PMF>;
        return m;
    }

    // Wraps any callable. Each call makes a new identity; copies of the result compare equal.
    template <typename F> static Method fromCallable(F f)
    {
        Method m;
        m.m_callable = std::make_shared<std::function<R(Args...)>>(std::move(f));
        m.m_object = m.m_callable.get();
        m.m_thunk = &callableThunk;
        return m;
    }

    // Calling an empty delegate throws std::bad_function_call, like std::function.
    R operator()(Args... args) const
    {
        if (!m_thunk)
            throw std::bad_function_call();
        return m_thunk(*this, std::forward<Args>(args)...);
    }

    explicit operator bool() const { return m_thunk != nullptr; }
    bool operator==(const Method& other) const
    {
        return m_object == other.m_object && m_thunk == other.m_thunk
            && std::memcmp(m_member, other.m_member, sizeof m_member) == 0;
    }
    bool operator!=(const Method& other) const { return !(*this == other); }

    // The bound object (for a wrapped callable: its own storage).
    const void* object() const { return m_object; }

private:
    using Thunk = R (*)(const Method&, Args...);

    template <typename PMF> static R memberThunk(const Method& m, Args... args)
    {
        using T = methoddetail::MemberTraits<PMF>;
        PMF member;
        std::memcpy(&member, m.m_member, sizeof member);
        auto* target = static_cast<typename T::Object*>(const_cast<void*>(m.m_object));
        if constexpr (std::is_void_v<R>)
            std::invoke(member, target, std::forward<Args>(args)...);
        else
            return std::invoke(member, target, std::forward<Args>(args)...);
    }
    static R callableThunk(const Method& m, Args... args) { return (*m.m_callable)(std::forward<Args>(args)...); }

    const void* m_object = nullptr;
    Thunk m_thunk = nullptr;
    alignas(void*) unsigned char m_member[2 * sizeof(void(methoddetail::Probe::*)())] = {};
    std::shared_ptr<std::function<R(Args...)>> m_callable;
};

// qz::bind<&Form::onChange>(this): the delegate type follows from the method.
template <auto Member, typename C> auto bind(C* object)
{
    using Sig = typename methoddetail::MemberTraits<decltype(Member)>::Signature;
    return Method<Sig>::template bind<Member>(object);
}

} // namespace qz
