/*
 * Appends accepted names to the request list in call order, repeats included.
 */
#include "engine/sdk/SimScreenCapture.h"

namespace bv {

void SimScreenCapture::capture(const std::string& fileName) {
  if (!isPlainFileName(fileName)) {
    log_.line("screen capture: refused \"" + fileName + "\": not a plain file name");
    return;
  }
  requests_.push_back(fileName);
}

}  // namespace bv
