#pragma once

// A comparable method delegate: an object and one of its methods, like a method pointer of the
// class library. Two delegates of the same method of the same object compare equal, so handler
// lists can refuse duplicates and remove a handler by value. Any other callable can be wrapped as
// well; it gets an identity of its own that its copies share.

#include <functional>
#include <memory>
#include <utility>

namespace qz {

template <typename Sig>
class Method;

template <typename R, typename... Args>
class Method<R(Args...)> {
public:
    Method() = default;

    // Binds `Member` (a pointer to a member function, const or not) to `object` (not owned).
    template <auto Member, typename C>
    static Method bind(C* object)
    {
        Method m;
        m.m_object = object;
        m.m_thunk = &memberThunk<Member, C>;
        return m;
    }

    // Wraps any callable. Each call makes a new identity; copies of the result compare equal.
    template <typename F>
    static Method fromCallable(F f)
    {
        Method m;
        m.m_callable = std::make_shared<std::function<R(Args...)>>(std::move(f));
        m.m_object = m.m_callable.get();
        m.m_thunk = &callableThunk;
        return m;
    }

    R operator()(Args... args) const { return m_thunk(*this, std::forward<Args>(args)...); }

    explicit operator bool() const { return m_thunk != nullptr; }
    bool operator==(const Method& other) const { return m_object == other.m_object && m_thunk == other.m_thunk; }
    bool operator!=(const Method& other) const { return !(*this == other); }

    // The bound object (for a wrapped callable: its own storage).
    const void* object() const { return m_object; }

private:
    using Thunk = R (*)(const Method&, Args...);

    template <auto Member, typename C>
    static R memberThunk(const Method& m, Args... args)
    {
        return (static_cast<C*>(const_cast<void*>(m.m_object))->*Member)(std::forward<Args>(args)...);
    }
    static R callableThunk(const Method& m, Args... args) { return (*m.m_callable)(std::forward<Args>(args)...); }

    const void* m_object = nullptr;
    Thunk m_thunk = nullptr;
    std::shared_ptr<std::function<R(Args...)>> m_callable;
};

} // namespace qz
