#pragma once
// The type records of the entity classes.
void RegisterEntityClasses();
