/*
 * Turns callbacks into text entries in a vector the test owns, so a test can compare the exact
 * order in which a device ran things. Component entries carry the probe's tag, as in "p:awake",
 * and system entries the prefix "sys:", so both kinds can share one list and still be told apart.
 */
#pragma once
// A behaviour that records the order of its callbacks into a shared list.

#include <string>
#include <vector>

#include "platform/core/device.h"

struct Probe : sf::Behaviour {
  // Held by pointer, not copied: the vector must outlive the probe, since onDestroy writes to it
  // too.
  std::vector<std::string>* out;
  std::string tag;
  Probe(std::vector<std::string>& o, std::string t) : out(&o), tag(std::move(t)) {}
  void rec(const char* what) { out->push_back(tag + ":" + what); }
  void onAwake() override { rec("awake"); }
  void onEnable() override { rec("enable"); }
  void onDisable() override { rec("disable"); }
  void onDestroy() override { rec("destroy"); }
  void onStart() override { rec("start"); }
  void onUpdate() override { rec("update"); }
  void onLateUpdate() override { rec("late"); }
  void onFixedUpdate() override { rec("fixed"); }
};

// A system that records the device phases it is called at.
struct PhaseProbe : sf::DeviceSystem {
  std::vector<std::string>* out;
  explicit PhaseProbe(std::vector<std::string>& o) : out(&o) {}
  void onInput() override { out->push_back("sys:input"); }
  void onNetwork() override { out->push_back("sys:network"); }
  void onFixedStep(float) override { out->push_back("sys:fixed"); }
  void onAnimate() override { out->push_back("sys:animate"); }
  void onRender() override { out->push_back("sys:render"); }
  void onGuiPasses() override { out->push_back("sys:gui"); }
  void onEndOfFrame() override { out->push_back("sys:end"); }
};
