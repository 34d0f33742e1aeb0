// Checks of the screens' scene data, for the scene loader to run once the
// scene is built. Each message names the object and the field, e.g.
// "saveMe.countTime must be > 0, got 0". The components never crash on such
// data at run time; these are what a broken scene file is refused with.
#pragma once

#include <string>
#include <vector>

namespace bv {

class InGameUI;
class OtherScenes;
class SaveMeUI;
class UIManager;

// The eight panels set and distinct, the save-me panel with its countdown,
// the result controls.
std::vector<std::string> validateUIManager(const UIManager& ui, const std::string& where);
std::vector<std::string> validateSaveMeUI(const SaveMeUI& saveMe, const std::string& where);
std::vector<std::string> validateInGameUI(const InGameUI& inGame, const std::string& where);
// The stages carry their screens; the panels are the UI manager's.
std::vector<std::string> validateOtherScenes(const OtherScenes& other, const std::string& where);

}  // namespace bv
