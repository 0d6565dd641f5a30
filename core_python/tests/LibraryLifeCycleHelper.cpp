// Child program of the bridge's life-cycle test. It links nothing of ours: it loads the
// probe (and with it the bridge) with dlopen, runs and finalises the interpreter, unloads
// everything and checks the bridge really went; then loads it once more and checks that the
// state was built afresh. Exit status 0 when every check passed.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace {

int failures = 0;

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "life cycle: %s\n", what);
    ++failures;
  }
}

template <typename F>
F Find(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <bridge library> <probe>\n", argv[0]);
    return 2;
  }
  const char* bridgePath = argv[1];
  const char* probePath = argv[2];
  for (int cycle = 0; cycle < 2; ++cycle) {
    void* probe = dlopen(probePath, RTLD_NOW | RTLD_LOCAL);
    if (!probe) {
      fprintf(stderr, "%s\n", dlerror());
      _exit(1);
    }
    auto freshTable = Find<int (*)()>(probe, "ProbeFreshTable");
    auto runAndFinalise = Find<int (*)()>(probe, "ProbeRunAndFinalise");
    Check(freshTable && runAndFinalise, "the probe's functions are missing");
    if (!freshTable || !runAndFinalise)
      _exit(1);
    Check(freshTable() == 0, "the converter table is not empty after load");
    if (cycle == 0) {
      const int result = runAndFinalise();
      if (result != 0)
        fprintf(stderr, "life cycle: the run failed (bits %d)\n", result);
      Check(result == 0, "the run with the interpreter");
    }
    dlclose(probe);
    Check(dlopen(bridgePath, RTLD_NOW | RTLD_NOLOAD) == nullptr, "the bridge stayed loaded");
  }
  fflush(stderr);
  // The finalised interpreter leaves memory behind by design; skip the exit-time leak scan.
  _exit(failures == 0 ? 0 : 1);
}
