/*
 * Checks a delegate type that binds an object with a method, or holds a callable, and can be
 * compared with ==. Equality is the main point: two delegates made separately for the same object
 * and method must be equal, so handlers can be found and removed by value. Lambdas are equal only
 * to their own copies.
 */
#include "base/qzDelegate.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Base {
    virtual ~Base() = default;
    int twice(int v) { return 2 * v + offset; }
    int thrice(int v) const { return 3 * v; }
    virtual QString name() const { return QStringLiteral("Base"); }
    // Makes the result depend on the object: with offset 1, twice(5) is 11, otherwise 10.
    int offset = 0;
};

struct Derived : Base {
    QString name() const override { return QStringLiteral("Derived"); }
};

} // namespace

TEST(Method, EqualWhenObjectAndMethodAreEqual)
{
    Base a;
    Base b;
    a.offset = 1;
    using M = qz::Method<int(int)>;
    // One takes the method as a template argument and the other as a run-time value; both ways
    // must give equal delegates.
    const M m1 = qz::bind<&Base::twice>(&a);
    const M m2 = M::of(&a, &Base::twice);
    const M m3 = M::bind<&Base::twice>(&b);
    const M m4 = M::of(&a, &Base::thrice);
    EXPECT_EQ(m1, m2);
    EXPECT_NE(m1, m3);
    EXPECT_NE(m1, m4);
    EXPECT_EQ(m1(5), 11);
    EXPECT_EQ(m3(5), 10);
    EXPECT_EQ(m4(5), 15);

    // The same object seen through its derived type gives the same delegate; virtual calls dispatch.
    Derived d;
    const auto viaDerived = qz::Method<QString()>::of(&d, &Base::name);
    const auto viaBase = qz::Method<QString()>::of(static_cast<Base*>(&d), &Base::name);
    EXPECT_EQ(viaDerived, viaBase);
    EXPECT_EQ(viaBase(), QStringLiteral("Derived"));

    // A const object can be bound as long as the method is const.
    const Base& constA = a;
    EXPECT_EQ(qz::bind<&Base::thrice>(&constA)(2), 6);
}

TEST(Method, CallablesHaveTheirOwnIdentityAndEmptyState)
{
    using M = qz::Method<void(int&)>;
    M empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty, M());
    EXPECT_THROW(
        {
            int x = 0;
            empty(x);
        },
        std::bad_function_call);

    // The two lambdas have the same text but are separate objects, so they must not compare equal.
    const M f1 = [](int& v) { ++v; };
    const M f2 = [](int& v) { ++v; };
    const M copy = f1;
    EXPECT_TRUE(f1);
    EXPECT_EQ(f1, copy);
    EXPECT_NE(f1, f2);
    int v = 0;
    copy(v);
    EXPECT_EQ(v, 1);

    // A handler list that refuses duplicates and removes by value, keeping the order.
    Base a;
    std::vector<qz::Method<int(int)>> handlers;
    auto add = [&](const qz::Method<int(int)>& m) {
        if (std::find(handlers.begin(), handlers.end(), m) == handlers.end())
            handlers.push_back(m);
    };
    add(qz::bind<&Base::twice>(&a));
    add(qz::bind<&Base::thrice>(&a));
    // Refused as a duplicate although it is made with of() instead of bind().
    add(qz::Method<int(int)>::of(&a, &Base::twice));
    ASSERT_EQ(handlers.size(), 2u);
    // A freshly made delegate is enough to remove the stored one; what stays is thrice, so the
    // call with 1 gives 3.
    std::erase(handlers, qz::bind<&Base::twice>(&a));
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(handlers[0](1), 3);
}
