// The bridge library loaded, used, finalised with the interpreter and unloaded in a child.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

// Catches objects of the bridge that touch the interpreter after it finalised, state left
// behind by an unload, and a bridge that cannot really be unloaded.
TEST(BridgeLibrary, ChildProcessLoadsAndUnloadsAfterFinalisation) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char* const arguments[] = {const_cast<char*>(ZELCOREPYTHON_LIFECYCLE_HELPER),
                               const_cast<char*>(ZELCOREPYTHON_LIBRARY_PATH),
                               const_cast<char*>(ZELCOREPYTHON_LIFECYCLE_PROBE), nullptr};
    execv(ZELCOREPYTHON_LIFECYCLE_HELPER, arguments);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
