/*
 * Queues requested file names and, when a frame arrives, writes that one image under each queued
 * name, so the disk is touched only in saveQueued().
 */
#include "engine/render/WindowScreenCapture.h"

#include <filesystem>

#include "core/sdk/ILog.h"
#include "engine/render/Screenshot.h"

namespace bv {

void WindowScreenCapture::say(const std::string& line) {
  if (log_) log_->line(line);
}

void WindowScreenCapture::capture(const std::string& fileName) {
  if (!isPlainFileName(fileName)) {
    say("screen capture: refused \"" + fileName + "\": not a plain file name");
    return;
  }
  if (dir_.empty()) {
    say("screen capture: refused \"" + fileName + "\": no data directory");
    return;
  }
  queued_.push_back(fileName);
}

void WindowScreenCapture::saveQueued(const Image& frame) {
  for (const std::string& name : queued_) {
    const std::string path = (std::filesystem::path(dir_) / name).string();
    std::string error;
    if (writePng(path, frame, error)) {
      saved_.push_back(path);
      say("screen capture: saved " + path);
    } else {
      say("screen capture: " + error);
    }
  }
  // Names that failed are dropped too, so a capture that could not be written is not tried again
  // with the next frame.
  queued_.clear();
}

}  // namespace bv
