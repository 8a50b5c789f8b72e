// Gives the precompiled-header target of the tests something to compile.
