/*
 * Makes room on the stack first, then runs the program with the arguments.
 */
#include "io/stack_room.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  qurve::io::MakeRoomOnTheStack();
  return qurve::RunSurfacePlot(argc, argv);
}
