#pragma once

class AppEnv;

// Registers the environment's entity models in its model registry: the
// tables whose synchronisation reloads each one and its place in the full
// reload.
void registerEntityModels(AppEnv &env);
