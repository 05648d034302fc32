	.text
	.globl	f
f:
	sub	sp, sp, #176
	str	x30, [sp, #168]
	str	x29, [sp, #160]
	add	x29, sp, #176
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	str	x2, [sp, #16]
	str	d0, [sp, #24]
	mov	x9, #0
	str	w9, [sp, #32]
	ldrsw	x9, [sp, #0]
	str	x9, [sp, #40]
	ldr	x9, [sp, #40]
	cbnz	w9, .Lf.then0
	b	.Lf.end1
.Lf.then0:
	ldrsw	x9, [sp, #32]
	str	x9, [sp, #48]
	ldr	x9, [sp, #48]
	mov	x10, #1
	add	w9, w9, w10
	str	x9, [sp, #56]
	ldr	x9, [sp, #56]
	str	w9, [sp, #32]
	b	.Lf.end1
.Lf.end1:
	ldrb	w9, [sp, #8]
	str	x9, [sp, #64]
	ldr	x9, [sp, #64]
	uxtb	w9, w9
	cbnz	w9, .Lf.then2
	b	.Lf.end3
.Lf.then2:
	ldrsw	x9, [sp, #32]
	str	x9, [sp, #72]
	ldr	x9, [sp, #72]
	mov	x10, #2
	add	w9, w9, w10
	str	x9, [sp, #80]
	ldr	x9, [sp, #80]
	str	w9, [sp, #32]
	b	.Lf.end3
.Lf.end3:
	ldr	x9, [sp, #16]
	str	x9, [sp, #88]
	ldr	x9, [sp, #88]
	mov	x10, #0
	cmp	x9, x10
	cset	x9, ne
	str	x9, [sp, #96]
	ldr	x9, [sp, #96]
	uxtb	w9, w9
	cbnz	w9, .Lf.then4
	b	.Lf.end5
.Lf.then4:
	ldrsw	x9, [sp, #32]
	str	x9, [sp, #104]
	ldr	x9, [sp, #104]
	mov	x10, #4
	add	w9, w9, w10
	str	x9, [sp, #112]
	ldr	x9, [sp, #112]
	str	w9, [sp, #32]
	b	.Lf.end5
.Lf.end5:
	ldr	d16, [sp, #24]
	str	d16, [sp, #120]
	ldr	d16, [sp, #120]
	adrp	x9, .LCf_0
	add	x9, x9, :lo12:.LCf_0
	ldr	d17, [x9]
	fcmp	d16, d17
	cset	x9, ne
	str	x9, [sp, #128]
	ldr	x9, [sp, #128]
	uxtb	w9, w9
	cbnz	w9, .Lf.then6
	b	.Lf.end7
.Lf.then6:
	ldrsw	x9, [sp, #32]
	str	x9, [sp, #136]
	ldr	x9, [sp, #136]
	mov	x10, #8
	add	w9, w9, w10
	str	x9, [sp, #144]
	ldr	x9, [sp, #144]
	str	w9, [sp, #32]
	b	.Lf.end7
.Lf.end7:
	ldrsw	x9, [sp, #32]
	str	x9, [sp, #152]
	ldr	x0, [sp, #152]
	ldr	x30, [sp, #168]
	ldr	x29, [sp, #160]
	add	sp, sp, #176
	ret

	.section .rodata
	.balign 8
.LCf_0:
	.xword 0

	.section .note.GNU-stack,"",@progbits
