// End-to-end scenarios: the simulated game with the library loaded, played
// through real inputs only, the captured maps checked against the ground.
// Each scenario is in the file of its theme (scenarios_*.cpp); this one runs
// them by the name the command line gives.
#include <cstdio>
#include <string>

#include "scenario_support.h"
#include "scenarios.h"

using namespace e2e;

// Entry point exported with C linkage for the host: it points the helpers at the log file, resets
// the failure count, runs the one scenario named and returns 0 when every check passed, 1 when any
// failed and 2 for an unknown name. The name is compared against a fixed list of strings; several
// names map to the same function with different arguments.
extern "C" __declspec(dllexport) int RunScenario(const char* name, const char* logFile) {
  // Set before any scenario so ReadLog reads this run's log.
  g_logFile = logFile;
  // Reset so failures from an earlier scenario in the same process do not carry over.
  g_failures = 0;
  std::fprintf(stderr, "scenario %s\n", name);
  const std::string scenario = name;
  if (scenario == "startup") {
    Startup();
  } else if (scenario == "fog_and_clear") {
    FogAndClear();
  } else if (scenario == "two_levels") {
    TwoLevels(false);
  } else if (scenario == "demo") {
    // The demo is the same two-level capture, followed by its pace measurement.
    TwoLevels(true);
  } else if (scenario == "even_count") {
    EvenCount();
  } else if (scenario == "frame_interval") {
    FrameInterval();
  } else if (scenario == "held_key_and_busy_request") {
    HeldKeyAndBusyRequest();
  } else if (scenario == "panel_drag_and_cancel") {
    PanelDragAndCancel();
  } else if (scenario == "window_found_by_title") {
    WindowFoundByTitle();
  } else if (scenario == "loaded_at_start") {
    // The three loading moments share one function; only the word passed differs.
    LoadedAnyTime("start");
  } else if (scenario == "loaded_at_menu") {
    LoadedAnyTime("menu");
  } else if (scenario == "injected_in_level") {
    LoadedAnyTime("level");
  } else if (scenario == "foreign_build") {
    ForeignBuild();
  } else if (scenario == "second_copy") {
    SecondCopy();
  } else if (scenario == "foreign_presents") {
    ForeignPresents();
  } else if (scenario == "hostile_state") {
    HostileState();
  } else if (scenario == "resize_while_shown") {
    ResizeWhileShown();
  } else if (scenario == "typing_keeps_camera") {
    TypingKeepsCamera();
  } else if (scenario == "settings_frozen") {
    SettingsFrozen();
  } else if (scenario == "resized_during_run") {
    ResizedDuringRun();
  } else if (scenario == "cost_and_refusals") {
    CostAndRefusals();
  } else if (scenario == "disk_full") {
    DiskFull();
  } else if (scenario == "killed_mid_run") {
    KilledMidRun(false);
  } else if (scenario == "killed_between_levels") {
    // The flag selects killing between levels rather than during one.
    KilledMidRun(true);
  } else if (scenario == "resume_damaged_run_file") {
    ResumeDamagedRunFile();
  } else if (scenario == "resume_short_tile") {
    ResumeShortTile();
  } else if (scenario == "resume_after_kill") {
    ResumeAfterKill(false);
  } else if (scenario == "resume_after_kill_between_levels") {
    ResumeAfterKill(true);
  } else if (scenario == "settle_killed") {
    SettleKilled();
  } else if (scenario == "settle_resumed") {
    SettleResumed();
  } else if (scenario == "stale_slow_frames") {
    // Arguments follow the declaration: cells per side, settle frames, settle milliseconds and
    // whether a right map is expected; negative settle values, as here, leave those fields as they
    // are.
    PacedCapture(2, -1, -1, true);
  } else if (scenario == "stale_lag_and_jitter" || scenario == "stale_hitches") {
    PacedCapture(3, 3, 0, true);
  } else if (scenario == "stale_lag_control") {
    // The control runs the same paced capture with expectRight false.
    PacedCapture(2, 1, 0, false);
  } else if (scenario == "render_lag_beyond_settle") {
    RenderLagCapture(3, 3, 0, true);
  } else if (scenario == "render_lag_slow_frames") {
    RenderLagCapture(2, -1, -1, true);
  } else if (scenario == "proven_or_named") {
    ProvenOrNamed(3, 3, 0);
  } else if (scenario == "proven_or_named_small") {
    ProvenOrNamed(2, 3, 0);
  } else if (scenario == "proven_or_named_default") {
    ProvenOrNamed(3, -1, -1);
  } else if (scenario == "render_lag_control") {
    // The control passes measured false with the same cells and settle values as
    // render_lag_beyond_settle.
    RenderLagCapture(3, 3, 0, false);
  } else if (scenario == "sparse_ground") {
    SparseGround();
  } else if (scenario == "until_still_with_lag") {
    UntilStillWithLag();
  } else if (scenario == "uniform_ground") {
    UniformGround();
  } else if (scenario == "done_folder_damaged_tile") {
    DoneFolderDamagedTile();
  } else if (scenario == "unfinished_below_newest") {
    UnfinishedBelowNewest();
  } else if (scenario == "case_names") {
    CaseNames();
  } else if (scenario == "level_reloaded") {
    LevelReloaded();
  } else if (scenario == "resume_run_file_without_info") {
    ResumeRunFileWithoutInfo();
  } else if (scenario == "folder_in_tile_place") {
    FolderInTilePlace();
  } else if (scenario == "start_anyway_resized") {
    StartAnywayResized();
  } else if (scenario == "minimised_during_run") {
    MinimisedDuringRun();
  } else if (scenario == "pace_figures") {
    PaceFigures();
  } else if (scenario == "streaming_settle") {
    StreamingSettle();
  } else if (scenario == "until_still") {
    UntilStill();
  } else if (scenario == "level_changed_mid_run") {
    // The flags are unload and again: unload the level rather than change it, and do it during a
    // resume rather than a first run.
    LevelChangedMidRun(false, false);
  } else if (scenario == "level_unloaded_mid_run") {
    LevelChangedMidRun(true, false);
  } else if (scenario == "level_changed_mid_resume") {
    LevelChangedMidRun(false, true);
  } else if (scenario == "one_go_after_kill") {
    // Passes the name of the kill scenario whose state this one starts from.
    OneGoAfterKill("killed_mid_run");
  } else if (scenario == "one_go_after_kill_between_levels") {
    OneGoAfterKill("killed_between_levels");
  } else if (scenario == "slow_frames_click_and_drag") {
    SlowFramesClickAndDrag();
  } else if (scenario == "peeking_game") {
    PeekingGame();
  } else if (scenario == "keys_need_focus") {
    KeysNeedFocus();
  } else if (scenario == "drag_during_run") {
    DragDuringRun();
  } else if (scenario == "start_anyway_withdrawn") {
    StartAnywayWithdrawn();
  } else if (scenario == "stopped_shows_cause") {
    StoppedShowsCause();
  } else if (scenario == "panel_fits_480") {
    PanelFits480();
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", name);
    // An unknown name returns before the summary line, so no passed or FAILED verdict is printed.
    return 2;
  }
  std::fprintf(stderr, "scenario %s: %s\n", name, g_failures == 0 ? "passed" : "FAILED");
  // The exit code reflects only the checks recorded through Check.
  return g_failures == 0 ? 0 : 1;
}
