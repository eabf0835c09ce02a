// Exit functions: releases that run once, last registered first, at the end of
// the main routine or on the way out of a fatal stop.
#pragma once

using ExitFn = void (*)();

void EXITFUNC_add(ExitFn fn);
void EXITFUNC_remove(ExitFn fn);
void EXITFUNC_runall();
[[noreturn]] void EXITFUNC_exit();
