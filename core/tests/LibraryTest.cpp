// The library's life cycle, watched from a child process that loads and unloads it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "ZEL/Core/Type.h"

// Catches process-wide state missing after load, a maker released zero or two times, and a
// library that cannot really be unloaded (or crashes while tearing down).
TEST(LibraryTest, ChildProcessLoadsAndUnloadsTheLibraryTwice) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char* const arguments[] = {const_cast<char*>(ZELCORE_LIFECYCLE_HELPER),
                               const_cast<char*>(ZELCORE_LIBRARY_PATH),
                               const_cast<char*>(ZELCORE_LIFECYCLE_PROBE), nullptr};
    execv(ZELCORE_LIFECYCLE_HELPER, arguments);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Catches built-in types missing in the process that links the library.
TEST(LibraryTest, TypesAreRegisteredAtLoad) {
  EXPECT_NE(ZEL::Core::TypeRegistry::GetType(ZEL::Core::String("int")), nullptr);
  EXPECT_NE(ZEL::Core::TypeRegistry::GetType(ZEL::Core::String("void")), nullptr);
}
