// The scenarios, each in the file of its theme; RunScenario runs them by name.
#pragma once
#include <string>

namespace e2e {

// scenarios_capture.cpp
void Startup();
void FogAndClear();
void TwoLevels(bool demo);
void EvenCount();

// scenarios_pace.cpp
void FrameInterval();
void PacedCapture(int cells, int settleFrames, int settleMilliseconds, bool expectRight);
void StreamingSettle();
void UntilStill();
void RenderLagCapture(int cells, int settleFrames, int settleMilliseconds, bool measured);
void SparseGround();
// A game whose frames lie (a lag that rises, repeated frames, flicker,
// exposure drift, a restless scene, strong water): every tile right under
// a plain "Done", or the tiles not right named as not proven.
void ProvenOrNamed(int cells, int settleFrames, int settleMilliseconds);
void UntilStillWithLag();
void UniformGround();
void DoneFolderDamagedTile();
void UnfinishedBelowNewest();
void CaseNames();
void LevelReloaded();
void ResumeRunFileWithoutInfo();
void FolderInTilePlace();
void StartAnywayResized();
void MinimisedDuringRun();
void PaceFigures();

// scenarios_panel.cpp
void HeldKeyAndBusyRequest();
void WindowFoundByTitle();
void PanelDragAndCancel();
void SettingsFrozen();
void CostAndRefusals();
void ResizeWhileShown();
void TypingKeepsCamera();
void SlowFramesClickAndDrag();
void PeekingGame();
void KeysNeedFocus();
void DragDuringRun();
void StartAnywayWithdrawn();
void StoppedShowsCause();
void PanelFits480();

// scenarios_files_and_resume.cpp
void DiskFull();
void KilledMidRun(bool betweenLevels);
void ResumeAfterKill(bool betweenLevels);
void ResumeDamagedRunFile();
void ResumeShortTile();
void OneGoAfterKill(const char* killedIn);
void SettleKilled();
void SettleResumed();

// scenarios_hostile_game.cpp
void LoadedAnyTime(const std::string& moment);
void ForeignBuild();
void SecondCopy();
void ForeignPresents();
void HostileState();
void ResizedDuringRun();
void LevelChangedMidRun(bool unload, bool again);

}  // namespace e2e
