// The factory's registry of makers.
#include "ZEL/Core/Factory.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ZEL::Core;

namespace {

// Hands out a pointer it does not own and only counts releases. Since Release deletes nothing, the
// tests can keep makers on the stack.
class CountingMaker : public Instancer {
public:
  explicit CountingMaker(void* made) : object(made) {}
  void* InstanceObject() override {
    if (throws)
      throw std::runtime_error("maker failed");
    return object;
  }
  void Release() override { ++releases; }
  void* object;
  bool throws = false;
  int releases = 0;
};

}

// The two ints serve only as distinct addresses, which show which maker answered.
TEST(FactoryTest, MakesObjectsThroughTheRegisteredMaker) {
  int first = 1, second = 2;
  CountingMaker a(&first), b(&second);
  Factory::RegisterType("FactoryTest.Thing", &a);
  EXPECT_EQ(Factory::InstanceObject("FactoryTest.Thing"), &first);
  // A second maker replaces the first, which is released.
  Factory::RegisterType("FactoryTest.Thing", &b);
  EXPECT_EQ(a.releases, 1);
  EXPECT_EQ(Factory::InstanceObject("FactoryTest.Thing"), &second);
  // Registering the same maker again keeps it.
  Factory::RegisterType("FactoryTest.Thing", &b);
  EXPECT_EQ(b.releases, 0);
  EXPECT_EQ(Factory::InstanceObject("FactoryTest.Thing"), &second);
  // Registering null releases the current maker and removes the name. Makers on the stack need
  // this before the test ends, or the registry would keep a pointer to a dead object.
  Factory::RegisterType("FactoryTest.Thing", nullptr);
  EXPECT_EQ(b.releases, 1);
  EXPECT_EQ(Factory::InstanceObject("FactoryTest.Thing"), nullptr);
}

TEST(FactoryTest, UnknownNamesGiveNull) {
  EXPECT_EQ(Factory::InstanceObject("FactoryTest.Unknown"), nullptr);
}

// The factory must let the maker's exception reach the caller rather than turn it into null, which
// already stands for an unknown name.
TEST(FactoryTest, MakerExceptionsPassThrough) {
  CountingMaker maker(nullptr);
  maker.throws = true;
  Factory::RegisterType("FactoryTest.Throwing", &maker);
  EXPECT_THROW(Factory::InstanceObject("FactoryTest.Throwing"), std::runtime_error);
  Factory::RegisterType("FactoryTest.Throwing", nullptr);
}
