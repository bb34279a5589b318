/*
 * Hands out one animator, created when first asked for; after deleteInstance() the next call makes
 * a new one, and references to the old one dangle.
 */
#include "panels/SharedAnimator.h"

SharedAnimator* SharedAnimator::instance = nullptr;

SharedAnimator* SharedAnimator::getInstance()
{
    if (instance == nullptr)
        instance = new SharedAnimator();
    return instance;
}

void SharedAnimator::deleteInstance()
{
    delete instance;
    instance = nullptr;
}

juce::ComponentAnimator& sharedAnimator()
{
    return SharedAnimator::getInstance()->getAnimator();
}
