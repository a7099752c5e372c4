#pragma once
// Where an object of the game stands: the translation and the second
// rotation row (the axis forward) of an entity (its own transform, or that
// of one of its model's bones), a point or a trigger's volume.
class cBase;
struct cVector3;

// False, with nothing written, for any other object (or a bone the entity's
// model lacks). axis may be null.
bool GetObjectLocation(cBase* object, const char* boneName, cVector3* position, cVector3* axis);
