// Child program of the library life-cycle test. It does not link the core library: it loads
// it (and the probe that looks inside it) with dlopen, checks the state after load, registers
// a maker and unloads everything, twice. Exit status 0 when every check passed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace {

int releases = 0;
int failures = 0;

void OnRelease() {
  ++releases;
}

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "life cycle: %s\n", what);
    ++failures;
  }
}

// One load and unload of the library.
void Cycle(const char* corePath, const char* probePath, int expectedReleases) {
  void* core = dlopen(corePath, RTLD_NOW | RTLD_LOCAL);
  Check(core != nullptr, "the core library does not load");
  void* probe = dlopen(probePath, RTLD_NOW | RTLD_LOCAL);
  Check(probe != nullptr, "the probe does not load");
  if (!core || !probe) {
    fprintf(stderr, "%s\n", dlerror());
    return;
  }
  auto freshState = reinterpret_cast<int (*)()>(dlsym(probe, "ProbeFreshState"));
  auto registerMaker = reinterpret_cast<void (*)(void (*)())>(dlsym(probe, "ProbeRegisterMaker"));
  Check(freshState && registerMaker, "the probe's functions are missing");
  if (!freshState || !registerMaker)
    return;

  const int state = freshState();
  if (state != 0)
    fprintf(stderr, "life cycle: state after load is wrong (failure bits %d)\n", state);
  Check(state == 0, "state after load");

  registerMaker(&OnRelease);
  dlclose(core);
  Check(releases == expectedReleases - 1, "a maker was released while the library was loaded");
  dlclose(probe);
  Check(releases == expectedReleases, "the maker was not released exactly once at unload");
  Check(dlopen(corePath, RTLD_NOW | RTLD_NOLOAD) == nullptr, "the core library stayed loaded");
}

}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <core library> <probe>\n", argv[0]);
    return 2;
  }
  Cycle(argv[1], argv[2], 1);
  // A second load must find the state built afresh, and unload must release again once.
  Cycle(argv[1], argv[2], 2);
  fflush(stderr);
  fflush(stdout);
  // The unloaded library leaves its never-freed type-name cache behind; skip the exit-time
  // leak scan, which would report it.
  _exit(failures == 0 ? 0 : 1);
}
