// libFuzzer target: the scene data loader reading any text.
//
// The loader must never crash or hang on a bad scene file (libFuzzer's
// -timeout catches a hang), and must give back exactly one of: the data, or
// one non-empty line saying what is wrong. With FUZZ_SCENE_PRINT set, it
// prints that line (to look at a reproducer or a seed).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "scene/SceneData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bv::SceneLoad load = bv::loadSceneDataFromText(text, "fuzz.json");
  const char* fault = nullptr;
  if (load.data && !load.error.empty()) fault = "data came back with an error";
  if (!load.data && load.error.empty()) fault = "neither data nor an error came back";
  if (load.error.find_first_of("\r\n") != std::string::npos) fault = "the error spans lines";
  if (getenv("FUZZ_SCENE_PRINT")) fprintf(stderr, "%s\n", load.data ? "loaded" : load.error.c_str());
  if (fault) {
    fprintf(stderr, "fuzz_scene: %s: %s\n", fault, load.error.c_str());
    abort();
  }
  return 0;
}
