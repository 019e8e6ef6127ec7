#pragma once
// The controllers that live for the whole run. Every scene builder calls this
// first, as every scene carries them: the first scene's copies become the
// instances and the copies of later scenes remove themselves.
namespace tablaro {

class Context;

void addPersistentControllers(Context& context);

}  // namespace tablaro
